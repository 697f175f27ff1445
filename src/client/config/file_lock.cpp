#include "src/client/config/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kv::client {
namespace {

// How often a lock another holds is tried again: a save holds it for
// milliseconds.
constexpr std::chrono::milliseconds kRetryEvery{25};

}  // namespace

sdk::Expected<FileLock> FileLock::Take(const std::string& lock_path, Clock& clock, std::chrono::milliseconds wait) {
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FileLock(-1);
  // A lock file another user made (in a shared folder) is not waited on:
  // that user could hold it to stop this user's saves.
  struct stat info {};
  if (fstat(fd, &info) != 0 || (geteuid() != 0 && info.st_uid != geteuid())) {
    close(fd);
    return FileLock(-1);
  }
  const auto deadline = clock.Monotonic() + wait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      close(fd);
      return FileLock(-1);
    }
    if (clock.Monotonic() >= deadline) {
      close(fd);
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
      return sdk::Unexpected("another program has held its lock " + lock_path + " for " + std::to_string(seconds) +
                             " s");
    }
    clock.Sleep(kRetryEvery);
  }
  return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
}

void FileLock::GiveToOwnerOf(const std::string& file) const {
  if (fd_ < 0 || geteuid() != 0) return;
  struct stat lock {};
  struct stat owner {};
  // Only a lock file root made: a link to another file (nlink 2) is left
  // as it is.
  if (fstat(fd_, &lock) != 0 || !S_ISREG(lock.st_mode) || lock.st_nlink != 1 || lock.st_uid != 0) return;
  if (stat(file.c_str(), &owner) != 0 || owner.st_uid == 0) return;
  if (fchown(fd_, owner.st_uid, owner.st_gid) != 0) return;  // then the owner's runs go unguarded, as before
}

}  // namespace kv::client
