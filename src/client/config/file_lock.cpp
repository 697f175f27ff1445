#include "src/client/config/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "src/client/config/file_identity.h"
#include "src/client/config/given_owner.h"

namespace kv::client {
namespace {

// How often a lock another holds is tried again: a save holds it for
// milliseconds.
constexpr std::chrono::milliseconds kRetryEvery{25};

constexpr const char* kOtherUsers = "the lock file belongs to another user";

// Why the lock file `info` describes is not to be used: it is no regular
// file (a FIFO, a folder or a link locks nothing another run would see), or
// another user could hold it to stop this user's saves (another user's,
// unless this one is root, or one with other links); none when it may be
// used.
const char* Unusable(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "the lock file is a link";
  if (S_ISDIR(info.st_mode)) return "the lock file is a folder";
  if (!S_ISREG(info.st_mode)) return "the lock file is not a regular file";
  if (geteuid() != 0 && info.st_uid != geteuid()) return kOtherUsers;
  if (info.st_nlink > 1) return "the lock file has other links";
  return nullptr;
}

// Opens the lock file `name` in the folder of `target` for writing,
// creating it (0600) when missing, never through a link and never waiting;
// -1 when it cannot be opened, with `unused` set to why when it may not be
// used (see Unusable) or is a regular file that cannot be opened. `created`
// tells whether this call made it: then the descriptor is the one the
// creating open gave, and everything this run does to the file goes
// through it. An existing lock file is looked at before it is opened:
// another user's is not opened at all, and the open answers at once where a
// lease on the file (which its owner may take) would hold it for the
// kernel's lease break time.
int OpenLockFile(const SaveTarget& target, const std::string& name, bool& created, std::string& unused) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int folder = target.folder();
  // Removed between the opens: made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = openat(folder, name.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    created = fd >= 0;
    if (created) {
      target.Made(name);
      // 0600 whatever the umask: a lock file its owner may not open for
      // writing would leave every later save unguarded.
      fchmod(fd, 0600);
    }
    if (fd >= 0 || errno != EEXIST) return fd;
    const int seen = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (seen < 0 && errno == ENOENT) continue;
    if (seen < 0) return -1;
    struct stat info {};
    const bool examined = fstat(seen, &info) == 0;
    close(seen);
    if (!examined) return -1;
    if (const char* reason = Unusable(info)) {
      unused = reason;
      return -1;
    }
    fd = openat(folder, name.c_str(), kFlags);
    if (fd >= 0) return fd;
    if (errno == ENOENT) continue;
    // Leased: for root, whose saves use any user's lock file, the owner of
    // this one keeps the save unguarded. Either way, a lock file that is
    // there and cannot be opened (one of mode 0000) leaves every save
    // unguarded until someone sees to it: worth saying.
    unused = errno == EWOULDBLOCK && info.st_uid != geteuid()
                 ? kOtherUsers
                 : std::string("the lock file cannot be opened: ") + std::strerror(errno);
    return -1;
  }
  return -1;
}

// Run as root, gives the lock file this run has just made, open as `fd`
// (`made` describes it as the descriptor shows it), to the user the file
// `name` in `folder` is left to (see GivenOwner): that file's owner when it
// is another user's regular file, else the folder's when that is another
// user's. Only through that descriptor, and only while it shows an empty
// file of this run's (Unusable has seen to its kind and its links), so
// nothing put at the lock file's name meanwhile changes hands. False when
// it cannot be given.
bool GiveToOwnerOf(int fd, const struct stat& made, int folder, const std::string& name) {
  if (geteuid() != 0) return true;
  struct stat file {};
  const bool regular = fstatat(folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode);
  const std::optional<Owner> owner = GivenOwner(folder, regular ? &file : nullptr);
  if (!owner) return true;
  if (made.st_uid != geteuid() || made.st_size != 0) return false;
  return fchown(fd, owner->user, owner->group) == 0;
}

}  // namespace

sdk::Expected<FileLock> FileLock::Take(const SaveTarget& target, Clock& clock, std::chrono::milliseconds wait) {
  const std::string name = target.name() + ".lock";
  std::string path = target.PathOf(name);
  bool created = false;
  std::string cannot_open;
  const int fd = OpenLockFile(target, name, created, cannot_open);
  if (fd < 0) return FileLock(-1, std::move(path), std::move(cannot_open));
  // Looked at again as opened: another file may have taken the name since.
  struct stat info {};
  const char* unused = fstat(fd, &info) == 0 ? Unusable(info) : "the lock file cannot be examined";
  if (unused != nullptr) {
    close(fd);
    return FileLock(-1, std::move(path), unused);
  }
  // Left root's, the lock file would keep every later save of that user's
  // unguarded (another user's lock file is not used): where it cannot be
  // given, it is removed again while it is still the one made, and this
  // change goes unguarded, as where no lock file can be made.
  if (created && !GiveToOwnerOf(fd, info, target.folder(), target.name())) {
    RemoveIfStill(target.folder(), name, fd, false);
    close(fd);
    return FileLock(-1, std::move(path));
  }
  const auto deadline = clock.Monotonic() + wait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      close(fd);
      return FileLock(-1, std::move(path));
    }
    if (clock.Monotonic() >= deadline) {
      close(fd);
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
      return sdk::Unexpected("another program has held its lock " + path + " for " + std::to_string(seconds) + " s");
    }
    clock.Sleep(kRetryEvery);
  }
  return FileLock(fd, std::move(path));
}

sdk::Expected<FileLock> FileLock::TakeForChange(const SaveTarget& target, Clock& clock, Logger& logger,
                                                std::string_view warning, std::string_view failed) {
  auto lock = Take(target, clock, kSaveLockWait);
  if (!lock) return sdk::Unexpected(std::string(failed) + ": " + lock.error().Text());
  if (!lock->unused().empty()) {
    logger.Warning(std::string(warning), {{"lock", lock->path()}, {"reason", lock->unused()}});
  }
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), unused_(std::move(other.unused_)) {}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
}

}  // namespace kv::client
