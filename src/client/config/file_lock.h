// An exclusive advisory lock held while a run reads a file, changes it and
// writes it back, so that runs doing the same at the same moment take turns
// and none writes over what another just saved. The file itself is replaced
// by rename on each write, so it cannot carry the lock: a lock file beside
// it does, which is never truncated and never removed (removing a locked
// file would let two runs hold two locks under one name).
#pragma once

#include <chrono>
#include <string>

#include "sdk/core/error.h"
#include "src/utils/clock.h"

namespace kv::client {

class FileLock {
 public:
  // Takes the exclusive lock (flock) of the lock file `lock_path`, opened
  // for writing (NFS makes a write lock of flock) and created with mode 0600
  // when missing; a symbolic link at that name is not followed. While
  // another holds the lock, it tries again on `clock` until `wait` has
  // passed, and then fails naming the lock file. A lock file that cannot be
  // opened (a link, a folder without write access), that belongs to another
  // user (unless this one is root), or that cannot be locked (a file system
  // without locks) holds nothing and is no error: the work then goes on
  // unguarded, as it would without the lock.
  static sdk::Expected<FileLock> Take(const std::string& lock_path, Clock& clock, std::chrono::milliseconds wait);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Releases the lock; the lock file stays.
  ~FileLock();

  bool held() const { return fd_ >= 0; }

  // Run as root, gives a lock file of root's to the owner and group of
  // `file` when that is another user, so that user's own runs can still
  // open it and take their turns.
  void GiveToOwnerOf(const std::string& file) const;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace kv::client
