// An exclusive advisory lock on a folder, held while a run reads a file in
// it, changes it and writes it back, so that runs doing the same at the same
// moment take turns and none writes over what another just saved. The file
// itself is replaced by rename on each write, so it cannot carry the lock;
// its folder stays.
#pragma once

#include <string>

namespace kv::client {

class FolderLock {
 public:
  // Waits for the exclusive lock (flock) on `folder`. A lock that cannot be
  // taken (the folder cannot be opened, the file system has no locks) holds
  // nothing and is no error: the work then goes on unguarded, as it would
  // without the lock, and fails or not on its own.
  static FolderLock Take(const std::string& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Releases the lock.
  ~FolderLock();

  bool held() const { return fd_ >= 0; }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace kv::client
