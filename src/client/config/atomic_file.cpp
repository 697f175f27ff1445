#include "src/client/config/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>

#include "src/client/config/file_identity.h"
#include "src/client/config/given_owner.h"
#include "src/client/config/regular_file.h"

namespace kv::client {
namespace {

sdk::Error SystemError(std::string_view what, const std::string& path, int error) {
  return sdk::Error(std::string(what) + " " + path + ": " + std::strerror(error));
}

sdk::Status WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return std::nullopt;
}

// A temporary file holding the complete data, named `name` in the target's
// folder and locked (flock) by this process until `fd` is closed.
struct Temporary {
  std::string name;
  int fd = -1;
};

// The characters of a temporary's random suffix, and how many it has: with
// the marker before it, a name no person gives a file of their own.
constexpr std::string_view kSuffixChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 16;

// kSuffixLength random name characters.
std::string RandomSuffix() {
  unsigned char bytes[kSuffixLength] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // A clash only costs another attempt: the time will do.
    // Eight bytes of a small generator's state at a time.
    uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (size_t i = 0; i < sizeof bytes; ++i) {
      if (i % 8 == 0) seed = seed * 6364136223846793005u + 1442695040888963407u;
      bytes[i] = static_cast<unsigned char>(seed >> (8 * (i % 8)));
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kSuffixChars[byte % kSuffixChars.size()];
  return suffix;
}

// The extended attribute that holds a file's access ACL.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// What the new file takes of the file it replaces.
struct Replaced {
  struct stat info;
  // Its mode and group, else 0600 and the user's group; root gives the
  // file to whom GivenOwner names either way.
  bool keep_mode_and_group;
  // Its access ACL (the attribute kAccessAcl as stored) when it has one,
  // and whether that could be read at all.
  std::optional<std::string> acl;
  bool acl_known = false;
};

using AclRead = std::expected<std::optional<std::string>, int>;

// The access ACL of the open file `fd`, or of the file `path` names when
// `fd` is -1: none when it has none (or its file system keeps no ACLs); the
// errno when it cannot be read.
AclRead ReadAccessAcl(int fd, const char* path) {
  const auto get = [&](char* value, size_t size) {
    return fd >= 0 ? fgetxattr(fd, kAccessAcl, value, size) : getxattr(path, kAccessAcl, value, size);
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP ? AclRead(std::nullopt) : std::unexpected(errno);
    std::string value(static_cast<size_t>(size), '\0');
    const ssize_t got = get(value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return value;
    }
    // Grown since its size was asked: asked again.
    if (errno != ERANGE) break;
  }
  return std::unexpected(errno);
}

// The access ACL of the file `name` in `folder`, which must still be the
// file `existing` describes: none when it has none (or its file system
// keeps no ACLs); no value when it cannot be told. A regular file is read
// through a descriptor of its own, opened for reading without following a
// link and without waiting (on a pipe put there since, or a lease). Only a
// file that cannot be opened so (the user's own file the user may not
// read) is read through /proc, from a descriptor that is only a path: such
// a descriptor takes no calls on attributes.
AclRead AccessAcl(int folder, const char* name, const struct stat& existing) {
  if (S_ISREG(existing.st_mode)) {
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      const AclRead acl =
          IdentityOf(fd) == FileIdentity::Of(existing) ? ReadAccessAcl(fd, nullptr) : std::unexpected(ESTALE);
      close(fd);
      return acl;
    }
  }
  const int fd = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const AclRead acl =
      IdentityOf(fd) == FileIdentity::Of(existing) ? ReadAccessAcl(-1, self.c_str()) : std::unexpected(ESTALE);
  close(fd);
  return acl;
}

// Writes `data` to the new file `fd`, gives it mode 0600, or what it keeps
// of the file it replaces (`replaced`), and flushes it to disk. `path` is
// the file being saved, for messages. Given `owner` (root leaves the file
// to another user, see GivenOwner), the file becomes that user's, with the
// replaced file's group where it keeps it, else that user's; where it
// cannot, nothing is saved. The new file's access ACL is exactly the
// replaced file's, or none: an ACL inherited from the folder's default one
// would let in whom the replaced file kept out. Where the replaced file's
// ACL cannot be carried, the new file is 0600 with no ACL.
sdk::Status FillAndSync(int fd, std::string_view data, const std::string& path, const Replaced* replaced,
                        const std::optional<Owner>& owner) {
  if (fchmod(fd, 0600) != 0) return SystemError("chmod", path, errno);
  if (auto error = WriteAll(fd, data, path)) return error;
  mode_t mode = 0600;
  const std::string* acl = nullptr;
  const bool keep = replaced != nullptr && replaced->keep_mode_and_group;
  // The owner and group first: changing them may clear the set-id bits.
  if (owner && fchown(fd, owner->user, keep ? replaced->info.st_gid : owner->group) != 0) {
    return SystemError("chown", path, errno);
  }
  if (replaced != nullptr) {
    const struct stat* existing = &replaced->info;
    if (keep) mode = existing->st_mode & 07777;
    if (keep && replaced->acl) acl = &*replaced->acl;
    // A group the user is no member of stays the user's own, and the old
    // group's bits would then let that group in: they are cleared, and the
    // ACL's entry for the file's group would do the same: it is not carried.
    bool group_kept = true;
    if (!owner && keep) {
      group_kept = fchown(fd, static_cast<uid_t>(-1), existing->st_gid) == 0;
      if (!group_kept && errno != EPERM) return SystemError("chown", path, errno);
    }
    if (!group_kept) mode &= ~static_cast<mode_t>(070);
    if (keep && (!replaced->acl_known || (acl != nullptr && !group_kept))) {
      mode = 0600;
      acl = nullptr;
    }
  }
  if (acl != nullptr && fsetxattr(fd, kAccessAcl, acl->data(), acl->size(), 0) != 0) {
    mode = 0600;
    acl = nullptr;
  }
  if (acl == nullptr && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
    // An inherited ACL that stays grants nothing under a mask of 0.
    mode = 0600;
  }
  if (fchmod(fd, mode) != 0) return SystemError("chmod", path, errno);
  if (fsync(fd) != 0) return SystemError("sync", path, errno);
  return std::nullopt;
}

// The name every temporary of the file `name` begins with: ".<name>.tmp-kv-".
std::string TemporaryStart(const std::string& name) { return "." + name + ".tmp-kv-"; }

// Whether `entry` has the exact form of a temporary named `start` followed
// by a random suffix: a user's own ".<name>.tmp-backup" is no leftover, and
// neither is any other name without the marker and the whole suffix.
bool IsTemporaryName(std::string_view entry, const std::string& start) {
  if (!entry.starts_with(start) || entry.size() != start.size() + kSuffixLength) return false;
  return entry.substr(start.size()).find_first_not_of(kSuffixChars) == std::string_view::npos;
}

// Gives the unnamed file `fd` the name <start><random> in `folder`; its name
// or none when it cannot be linked.
std::optional<std::string> LinkUnnamed(int fd, int folder, const std::string& start) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = start + RandomSuffix();
    if (linkat(AT_FDCWD, self.c_str(), folder, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return temp;
    if (errno == EEXIST) continue;
    // Without /proc, linking by descriptor needs AT_EMPTY_PATH.
    if (linkat(fd, "", folder, temp.c_str(), AT_EMPTY_PATH) == 0) return temp;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Writes `data` to a new file of mode 0600 (or what it keeps of `replaced`),
// `owner`'s when given, in the folder of `target`. Where the file system
// allows, the file has no name until it is complete (O_TMPFILE), so a run
// killed while writing leaves nothing behind; otherwise it is created under
// its temporary name.
// Either way the lock is taken before the name exists or at once after, so
// RemoveLeftoverTemporaries of another run leaves it be.
sdk::Expected<Temporary> WriteTemporary(const SaveTarget& target, std::string_view data, const Replaced* replaced,
                                        const std::optional<Owner>& owner) {
  const std::string start = TemporaryStart(target.name());
  if (const int fd = openat(target.folder(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) {
    flock(fd, LOCK_EX);
    if (auto error = FillAndSync(fd, data, target.path(), replaced, owner)) {
      close(fd);
      return sdk::Unexpected(*error);
    }
    if (auto name = LinkUnnamed(fd, target.folder(), start)) return Temporary{*name, fd};
    close(fd);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = start + RandomSuffix();
    const int fd = openat(target.folder(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    flock(fd, LOCK_EX);
    target.Made(temp);
    if (auto error = FillAndSync(fd, data, target.path(), replaced, owner)) {
      RemoveIfStill(target.folder(), temp, fd, false);
      close(fd);
      return sdk::Unexpected(*error);
    }
    return Temporary{std::move(temp), fd};
  }
  return sdk::Unexpected(SystemError("create temporary file in", target.folder_path(), errno));
}

// A temporary this young may be one another run has just named and not yet
// locked (where the file system has no unnamed files): it is left alone.
constexpr std::chrono::minutes kYoungTemporary{1};

// Whether the file was last written less than kYoungTemporary ago (or, by a
// clock ahead of this one, later than now).
bool Young(const struct stat& info) {
  const auto written =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return std::chrono::system_clock::now() - written < kYoungTemporary;
}

}  // namespace

sdk::Error TooLargeToWrite(const SaveTarget& target, std::size_t size) {
  return sdk::Error("write " + target.path() + ": the file would be too large, " + std::to_string(size) +
                    " bytes; the program reads at most " + std::to_string(kMaxOwnFileSize >> 20) + " MiB of its files");
}

sdk::Status WriteFileAtomically(const SaveTarget& target, std::string_view data, FileMode mode) {
  // A file the program would refuse to read back is not written.
  if (data.size() > kMaxOwnFileSize) return TooLargeToWrite(target, data.size());
  const int folder = target.folder();
  const char* name = target.name().c_str();
  Replaced replaced{};
  struct stat& existing = replaced.info;
  bool replaces = false;
  if (mode == FileMode::kKeepExisting) {
    if (fstatat(folder, name, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      // The walk found no link under this name; one put there since would
      // make the save write another file than the one it examined.
      if (S_ISLNK(existing.st_mode)) return sdk::Error("write " + target.path() + ": a link took its name meanwhile");
      // Its mode is kept only for the user's own file: another user's file
      // in a folder this user may write would hand that user the secrets.
      if (geteuid() != 0 && existing.st_uid != geteuid()) {
        return sdk::Error("write " + target.path() + ": the file belongs to another user");
      }
      // Its contents are replaced, so it takes the right to write them.
      if (faccessat(folder, name, W_OK, AT_EACCESS) != 0) return SystemError("write", target.path(), errno);
      replaces = true;
      // A file with other names keeps neither mode nor group: they may be
      // there for those names' sake. Nor does the user's own file where
      // another user could have put it (moved there, with a mode the user
      // gave it for another purpose): its mode would show the secrets to
      // whoever arranged it. Root's save of another user's file is the
      // owner's file, kept as it is.
      const bool placed_by_others = existing.st_uid == geteuid() && target.others_could_place();
      replaced.keep_mode_and_group = existing.st_nlink == 1 && !placed_by_others;
      if (replaced.keep_mode_and_group) {
        auto acl = AccessAcl(folder, name, existing);
        replaced.acl_known = acl.has_value();
        if (acl) replaced.acl = std::move(*acl);
      }
    } else if (errno != ENOENT) {
      return SystemError("stat", target.path(), errno);
    }
  }
  // Run as root, the file goes to the user whose file or folder it is.
  struct stat current {};
  const bool exists = replaces || fstatat(folder, name, &current, AT_SYMLINK_NOFOLLOW) == 0;
  const std::optional<Owner> owner = GivenOwner(folder, replaces ? &existing : exists ? &current : nullptr);
  RemoveLeftoverTemporaries(target);
  auto temp = WriteTemporary(target, data, replaces ? &replaced : nullptr, owner);
  if (!temp) return temp.error();
  sdk::Status status;
  if (renameat(folder, temp->name.c_str(), folder, name) != 0) {
    status = SystemError("rename", target.path(), errno);
    RemoveIfStill(folder, temp->name, temp->fd, false);
  }
  close(temp->fd);  // releases the lock only now: the name is gone or replaced
  if (status) return status;
  // Make the rename itself durable; a folder that cannot be synced is no
  // reason to report a write that took place.
  if (const int dir = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return std::nullopt;
}

// Each leftover is locked on a descriptor opened for writing where its mode
// allows, as NFS needs for the write lock it makes of flock.
void RemoveLeftoverTemporaries(const SaveTarget& target) {
  const int folder = target.folder();
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = fdopendir(listed);
  if (dir == nullptr) {
    close(listed);
    return;
  }
  const std::string start = TemporaryStart(target.name());
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (!IsTemporaryName(entry_name, start)) continue;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = openat(folder, entry->d_name, O_RDWR | kFlags);
    // A temporary that took the read-only mode of the file it was to replace.
    if (fd < 0 && errno == EACCES) fd = openat(folder, entry->d_name, O_RDONLY | kFlags);
    if (fd < 0) continue;
    struct stat held {};
    // Only a regular file nobody holds, and still the one under that name.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && !Young(held) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        IdentityAt(folder, entry->d_name) == FileIdentity::Of(held)) {
      unlinkat(folder, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

}  // namespace kv::client
