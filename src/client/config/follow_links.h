// Following a path's symbolic links to the file a write replaces: the
// program writes its own files by rename, so it resolves the links itself
// instead of letting the kernel follow them on open.
#pragma once

#include <string>

#include "sdk/core/error.h"

namespace kv::client {

// Follows `path` while it is a symbolic link (40 links at most) and gives
// the file a write must replace; `path` itself when it is no link. The
// kernel's rule for shared folders is kept: a link in a sticky folder that
// others may write, owned by neither this user nor the folder's owner, is
// refused ("write <path>: ..."), as the kernel would refuse to follow it, so
// another user cannot point a save at a file of this user's.
sdk::Expected<std::string> FollowLinks(std::string path);

// The folder of `path` ("." for a bare name, "/" for a path just under it).
std::string FolderOf(const std::string& path);

}  // namespace kv::client
