// Reading the program's own files (configuration, sessions, trusted roots):
// one policy for all of them. Only a regular file is read, and read whole: a
// pipe, a device or a folder at the path is refused, so it can neither hang
// the run nor feed it without end.
#pragma once

#include <optional>
#include <string>

#include "sdk/core/error.h"

namespace kv::client {

// The whole content of the regular file at `path` (a symbolic link is
// followed); no value when nothing is there (nor can be: a path through a
// file). Anything else at the path, or a
// failure to read, is an error "read <path>: <reason>".
sdk::Expected<std::optional<std::string>> ReadRegularFile(const std::string& path);

}  // namespace kv::client
