// Which file a name led to, and as it was then: the one test of "the same
// file" for every check that a file found earlier is still the one at a
// name (a session before its write-back or removal, the configuration read
// before the lock, a replaced file's ACL, a leftover temporary, what this
// run made and removes again).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>

namespace kv::client {

// A file's device and inode and, for a regular file, its size and its
// modification and change times. Two identities are equal when they are
// of the same file, not written since: a file written again in place
// (another size or time), or a new file that took the inode number of one
// removed meanwhile (a later change time), counts as another file. A folder
// or other non-regular file is told by device and inode alone: files made
// in a folder change its times, not which folder it is.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileIdentity Of(const struct stat& info);
  bool operator==(const FileIdentity& other) const;
};

// The identity of the open file `fd`; none when it cannot be told.
std::optional<FileIdentity> IdentityOf(int fd);

// The identity of what is at `name` in the open folder `folder`, a link
// not followed; none when nothing is there or it cannot be told.
std::optional<FileIdentity> IdentityAt(int folder, const std::string& name);

// Removes `name` from the open folder `folder` (a folder when `folder_kind`
// is set, else a file) when it still leads to the file `made` is open on:
// what this run made and cannot leave there. Another file found at the name
// stays where it is: it is not this run's to remove. Gives the errno of a
// failed removal, ESTALE when the name leads elsewhere, 0 on success.
// The look and the removal are two steps by name, not one: an entry swapped
// in at the name between them may be removed in place of the one made,
// which stays under the name it was moved to. It is removed only when it is
// of the kind removed: a file or a link where a file was made, an empty
// folder where a folder was made; a non-empty folder, or an entry of the
// other kind, stays, and the removal fails with its errno (ENOTEMPTY,
// ENOTDIR, EISDIR). Only one who may change the folder can swap an entry
// in, and gains nothing by it: run as root in a user's folder, root then
// removes a file, a link or an empty folder of the user's own from the
// user's own folder, or leaves what it made (an empty folder, a lock file,
// a temporary the user cannot read) there for the user to remove.
int RemoveIfStill(int folder, const std::string& name, int made, bool folder_kind);

}  // namespace kv::client
