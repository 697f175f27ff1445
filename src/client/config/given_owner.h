// Whom the files and folders root makes or rewrites belong to. Run as root
// in a folder of another user's (a configuration folder given with -C, or
// the user's own when root keeps the user's HOME), what the run leaves
// there goes to that user: left root's, a session, its folder or a lock
// file would lock the user out of every later run, and config.json could no
// longer be saved by its user. Elsewhere (root's own folders, a folder of
// root's anyone may write) it stays root's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

namespace kv::client {

struct Owner {
  uid_t user;
  gid_t group;
};

// Whom what this run makes or rewrites in the open folder `folder` is to be
// given, run as root: the owner and group of `existing` (the file it
// replaces or guards, null when none) when that belongs to another user, as
// a save keeps them; else the folder's owner and group when the folder
// belongs to another user. None when this run is not root, when all of it
// is root's, or when the folder cannot be examined: what it makes then
// stays its own.
std::optional<Owner> GivenOwner(int folder, const struct stat* existing);

}  // namespace kv::client
