/*
 * Takes snapshots of files from their stat data, by descriptor or by name in an open folder, and
 * compares them. RemoveIfStill uses both lookups to delete an entry only when its name matches the
 * open descriptor.
 */
#include "src/client/config/file_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kv::client {
namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& info) {
  FileIdentity identity{.device = info.st_dev, .inode = info.st_ino};
  // For other kinds these fields keep their zero defaults, so the comparison of all fields comes
  // down to device and inode.
  if (S_ISREG(info.st_mode)) {
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
  }
  return identity;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified) &&
         SameTime(changed, other.changed);
}

std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity::Of(info);
}

std::optional<FileIdentity> IdentityAt(int folder, const std::string& name) {
  struct stat info {};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileIdentity::Of(info);
}

int RemoveIfStill(int folder, const std::string& name, int made, bool folder_kind) {
  const std::optional<FileIdentity> at_name = IdentityAt(folder, name);
  // A failed lookup by name is tested first: two empty identities would compare equal and let the
  // removal go ahead.
  if (!at_name || at_name != IdentityOf(made)) return ESTALE;
  return unlinkat(folder, name.c_str(), folder_kind ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

}  // namespace kv::client
