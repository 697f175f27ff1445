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
  enum class Step { kOpen, kStat, kNotRegular, kOtherOwner, kRead };
  Step step;
  int error = 0;        // errno of kOpen, kStat and kRead
  bool folder = false;  // kNotRegular: the path is a folder
};

// Whose files may be read.
enum class FileOwner {
  kAnyone,
  // Only the user's own (root reads anyone's): a file another user could
  // have put there to make this user work with it is refused, not read.
  kUser,
};

// The whole content of the regular file at `path` (a symbolic link is
// followed); no value when nothing is there (nor can be: a path through a
// file). Anything else at the path, a file `owner` does not allow ("the
// file belongs to another user"), or a failure to read, is an error
// "read <path>: <reason>".
sdk::Expected<std::optional<std::string>> ReadRegularFile(const std::string& path,
                                                          FileOwner owner = FileOwner::kAnyone);

// The whole content of the regular file at `path` (a symbolic link is
// followed) when `owner` allows it, or where reading it stopped; each caller
// words that its own way, or as ReadRegularFile does with ReadResult.
std::expected<std::string, RegularFileFailure> ReadRegularFileRaw(const std::string& path,
                                                                  FileOwner owner = FileOwner::kAnyone);

// What ReadRegularFile gives for `read`, the outcome of reading `path`.
sdk::Expected<std::optional<std::string>> ReadResult(std::expected<std::string, RegularFileFailure> read,
                                                     const std::string& path);

// ReadRegularFile of the file `name` in the open folder `folder`, which is
// not followed when it is a link; `path` names it in messages.
sdk::Expected<std::optional<std::string>> ReadRegularFileAt(int folder, const std::string& name,
                                                            const std::string& path);

}  // namespace kv::client
