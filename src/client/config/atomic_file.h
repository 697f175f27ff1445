// Writing the front end's own files (configuration, sessions) so that a
// crash or a full disk never leaves a half-written file, and secrets are
// never readable by others.
#pragma once

#include <string>
#include <string_view>

#include "sdk/core/error.h"

namespace kv::client {

// Creates `folder` and its missing parents with mode 0700; folders that exist
// are left as they are.
sdk::Status MakeFolders(const std::string& folder);

// Replaces the contents of `path` with `data`: written to a new temporary
// file (mode 0600) in the target's folder, flushed to disk, then renamed over
// the target. The temporary file is unnamed while it is written (where the
// file system allows) and locked until renamed; temporaries of the same
// target that earlier runs left behind when killed, and that no live run
// holds, are removed first. When `path` is a symbolic link, the file it
// points to is replaced and the link is kept. The folder must exist.
sdk::Status WriteFileAtomically(const std::string& path, std::string_view data);

}  // namespace kv::client
