// Reading the program's own files (configuration, sessions, trusted roots,
// callback scripts): one policy for all of them. Only a regular file is read,
// and read whole: a pipe, a device or a folder at the path is refused, so it
// can neither hang the run nor feed it without end.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "sdk/core/error.h"

namespace kv::client {

// Where reading a path as a regular file stopped: a failed system call (with
// its errno), or something other than a regular file at the path.
struct RegularFileFailure {
  enum class Step { kOpen, kStat, kNotRegular, kRead };
  Step step;
  int error = 0;        // errno of kOpen, kStat and kRead
  bool folder = false;  // kNotRegular: the path is a folder
};

// The whole content of the regular file at `path` (a symbolic link is
// followed), or where reading it stopped; each caller words that its own way.
std::expected<std::string, RegularFileFailure> ReadRegularFileRaw(const std::string& path);

// The whole content of the regular file at `path` (a symbolic link is
// followed); no value when nothing is there (nor can be: a path through a
// file). Anything else at the path, or a
// failure to read, is an error "read <path>: <reason>".
sdk::Expected<std::optional<std::string>> ReadRegularFile(const std::string& path);

}  // namespace kv::client
