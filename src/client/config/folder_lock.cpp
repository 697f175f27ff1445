/*
 * Ties an exclusive flock to a descriptor that one object owns, with -1 standing for no lock.
 */
#include "src/client/config/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kv::client {

FolderLock FolderLock::Take(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderLock(-1);
  int locked = 0;
  // A signal may interrupt the wait, so EINTR alone tries again.
  while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    close(fd);
    return FolderLock(-1);
  }
  return FolderLock(fd);
}

// Leaves the source at -1, so its destructor does not close the descriptor.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
}

}  // namespace kv::client
