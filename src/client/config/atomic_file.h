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

// The mode and group of a file WriteFileAtomically writes.
enum class FileMode {
  // Always 0600: the program's own secrets (stored sessions).
  kOwnerOnly,
  // A new file 0600; an existing file keeps its mode, and its group where
  // the user may give it (else the group's bits are cleared), and is refused
  // when the user may not write it.
  kKeepExisting,
};

// Replaces the contents of `path` with `data`: written to a new temporary
// file (mode 0600) in the target's folder, flushed to disk, then renamed over
// the target. The temporary file is unnamed while it is written (where the
// file system allows) and locked until renamed; temporaries of the same
// target that earlier runs left behind when killed, and that no live run
// holds, are removed first. When `path` is a symbolic link, the file it
// points to is replaced and the link is kept. The folder must exist.
// With FileMode::kKeepExisting, an existing target the user cannot write
// (as the system answers for the effective user) is an error naming it,
// and nothing is written; otherwise the new file takes its mode and group
// before it replaces it, or its mode without the group's bits when the user
// may not give it that group: nobody may read it who could not before.
sdk::Status WriteFileAtomically(const std::string& path, std::string_view data, FileMode mode = FileMode::kOwnerOnly);

}  // namespace kv::client
