#include "src/client/config/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "src/client/config/follow_links.h"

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

// A temporary file holding the complete data, named in the target's folder
// and locked (flock) by this process until `fd` is closed.
struct Temporary {
  std::string path;
  int fd = -1;
};

// Six random name characters.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // A clash only costs another attempt: the time will do.
    const auto seed = std::chrono::steady_clock::now().time_since_epoch().count();
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kChars[byte % (sizeof kChars - 1)];
  return suffix;
}

// Writes `data` to the new file `fd`, gives it mode 0600, or the mode and
// group (and, for root, the owner) of `existing` when it replaces a file,
// and flushes it to disk.
sdk::Status FillAndSync(int fd, std::string_view data, const std::string& path, const struct stat* existing) {
  if (fchmod(fd, 0600) != 0) return SystemError("chmod", path, errno);
  if (auto error = WriteAll(fd, data, path)) return error;
  if (existing != nullptr) {
    // The group first: changing it may clear the set-id bits. A group the
    // user is no member of stays the user's own, and the old group's bits
    // would then let that group in: they are cleared.
    // Root, saving a file of another user's, gives it back to its owner.
    mode_t mode = existing->st_mode & 07777;
    const uid_t owner = geteuid() == 0 ? existing->st_uid : static_cast<uid_t>(-1);
    if (fchown(fd, owner, existing->st_gid) != 0) {
      if (errno != EPERM) return SystemError("chown", path, errno);
      mode &= ~static_cast<mode_t>(070);
    }
    if (fchmod(fd, mode) != 0) return SystemError("chmod", path, errno);
  }
  if (fsync(fd) != 0) return SystemError("sync", path, errno);
  return std::nullopt;
}

// Gives the unnamed file `fd` the name <prefix><random>; its name or none
// when it cannot be linked.
std::optional<std::string> LinkUnnamed(int fd, const std::string& prefix) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = prefix + RandomSuffix();
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return temp;
    if (errno == EEXIST) continue;
    // Without /proc, linking by descriptor needs AT_EMPTY_PATH.
    if (linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return temp;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Writes `data` to a new file of mode 0600 (or the mode and group of
// `existing`) in `folder`. Where the file system allows, the file has no name
// until it is complete (O_TMPFILE), so a run killed while writing leaves
// nothing behind; otherwise it is created under its temporary name. Either
// way the lock is taken before the name exists or at once after, so
// RemoveStaleTemporaries of another run leaves it be.
sdk::Expected<Temporary> WriteTemporary(const std::string& folder, const std::string& prefix, std::string_view data,
                                        const struct stat* existing) {
  if (const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) {
    flock(fd, LOCK_EX);
    if (auto error = FillAndSync(fd, data, folder + "/(unnamed)", existing)) {
      close(fd);
      return sdk::Unexpected(*error);
    }
    if (auto name = LinkUnnamed(fd, prefix)) return Temporary{*name, fd};
    close(fd);
  }
  std::string temp = prefix + "XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // created exclusively, mode 0600
  if (fd < 0) return sdk::Unexpected(SystemError("create temporary file in", folder, errno));
  flock(fd, LOCK_EX);
  if (auto error = FillAndSync(fd, data, temp, existing)) {
    unlink(temp.c_str());
    close(fd);
    return sdk::Unexpected(*error);
  }
  return Temporary{temp, fd};
}

// A temporary this young may be one another run has just named and not yet
// locked (where the file system has no unnamed files): it is left alone.
constexpr std::chrono::minutes kYoungTemporary{1};

// Whether the file was last written less than kYoungTemporary ago (or, by a
// clock ahead of this one, later than now).
bool Young(const struct stat& info) {
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return std::chrono::system_clock::now() - written < kYoungTemporary;
}

// Removes the temporary files <folder>/<start>* that earlier runs left when
// they were killed between creating and renaming them: those no live run
// holds locked, and not younger than a minute. Each is locked on a
// descriptor opened for writing where its mode allows, as NFS needs for the
// write lock it makes of flock. Failures are ignored; they only leave a
// stale file.
void RemoveStaleTemporaries(const std::string& folder, const std::string& start) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(start) || entry_name.size() == start.size()) continue;
    const std::string path = folder + "/" + std::string(entry_name);
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path.c_str(), O_RDWR | kFlags);
    // A temporary that took the read-only mode of the file it was to replace.
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // Only a regular file nobody holds, and still the one under that name.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && !Young(held) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(dir);
}

// The name every temporary of the file `target` begins with:
// ".<its name>.tmp-".
std::string TemporaryStart(const std::string& target) {
  const std::string::size_type slash = target.rfind('/');
  return "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
}

}  // namespace

sdk::Status MakeFolders(const std::string& folder) {
  std::string::size_type end = 0;
  while (end != std::string::npos) {
    end = folder.find('/', end + 1);
    const std::string prefix = folder.substr(0, end);
    if (prefix.empty() || prefix.back() == '/') continue;
    if (mkdir(prefix.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the folder holds secrets, so it
      // gets exactly owner-only access.
      if (chmod(prefix.c_str(), 0700) != 0) return SystemError("chmod", prefix, errno);
      continue;
    }
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return SystemError("mkdir", prefix, error == EEXIST ? ENOTDIR : error);
  }
  return std::nullopt;
}

sdk::Status WriteFileAtomically(const std::string& path, std::string_view data, FileMode mode) {
  auto target = FollowLinks(path);
  if (!target) return target.error();
  struct stat existing {};
  bool replaces = false;
  if (mode == FileMode::kKeepExisting) {
    if (stat(target->c_str(), &existing) == 0) {
      // Its mode is kept only for the user's own file: another user's file
      // in a folder this user may write would hand that user the secrets.
      if (geteuid() != 0 && existing.st_uid != geteuid()) {
        return sdk::Error("write " + *target + ": the file belongs to another user");
      }
      // Its contents are replaced, so it takes the right to write them.
      if (faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) return SystemError("write", *target, errno);
      replaces = true;
    } else if (errno != ENOENT) {
      return SystemError("stat", *target, errno);
    }
  }
  const std::string folder = FolderOf(*target);
  const std::string prefix = folder + "/" + TemporaryStart(*target);

  RemoveStaleTemporaries(folder, TemporaryStart(*target));
  auto temp = WriteTemporary(folder, prefix, data, replaces ? &existing : nullptr);
  if (!temp) return temp.error();
  sdk::Status status;
  if (rename(temp->path.c_str(), target->c_str()) != 0) {
    status = SystemError("rename", *target, errno);
    unlink(temp->path.c_str());
  }
  close(temp->fd);  // releases the lock only now: the name is gone or replaced
  if (status) return status;
  // Make the rename itself durable; a folder that cannot be synced is no
  // reason to report a write that took place.
  if (int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return std::nullopt;
}

void RemoveLeftoverTemporaries(const std::string& path) {
  // Writes go beside the file the links lead to; a link that cannot be
  // followed had nothing written beside its target.
  auto target = FollowLinks(path);
  if (target) RemoveStaleTemporaries(FolderOf(*target), TemporaryStart(*target));
}

}  // namespace kv::client
