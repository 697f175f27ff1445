// An exclusive advisory lock held while a run reads a file, changes it and
// writes it back, so that runs doing the same at the same moment take turns
// and none writes over what another just saved. The file itself is replaced
// by rename on each write, so it cannot carry the lock: a lock file beside
// it does, which is never truncated and never removed (removing a locked
// file would let two runs hold two locks under one name).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "src/client/config/save_target.h"
#include "src/utils/clock.h"
#include "src/utils/logger.h"

namespace kv::client {

// How long a change waits for another run's lock: a save holds it for
// milliseconds, so a lock held this long belongs to a program that is not
// saving and may never let go.
inline constexpr std::chrono::seconds kSaveLockWait{10};

class FileLock {
 public:
  // Takes the exclusive lock (flock) of the lock file "<name>.lock" in the
  // folder of `target`, opened for writing (NFS makes a write lock of flock)
  // and created with mode 0600 (whatever the umask) when missing; a symbolic link at that name is
  // not followed. While another holds the lock, it tries again on `clock`
  // until `wait` has passed, and then fails naming the lock file.
  // A lock file that cannot be made (a folder without write access), used
  // (a link, a folder, a FIFO or another file that is not a regular file,
  // a file of mode 0000) or locked (a file system without locks) holds
  // nothing and is no error: the work then goes on unguarded, as it would
  // without the lock; for a lock file that is there and cannot be used,
  // unused() says why. Nor is one used that belongs to another user (unless
  // this one is root: that user could hold it to stop this user's saves) or
  // that has other links (whoever holds another name of it could do the
  // same): then unused() says why too. Opening never waits: one that cannot
  // be opened at once (its owner holds a lease on it) cannot be opened, and
  // when it is another user's, unused() says so.
  // Run as root, a lock file it has just created beside a file of another
  // user's goes to that file's owner and group, and one beside no such file
  // in a folder of another user's to the folder's owner and group (see
  // GivenOwner), so that user's own runs can still open it and take their
  // turns; one that was there stays as it is. The lock file made is changed
  // (its mode, its owner) only through the descriptor its creating open
  // gave; one that cannot be given is removed again, while it is still the
  // one made, and nothing is held, as where no lock file can be made.
  static sdk::Expected<FileLock> Take(const SaveTarget& target, Clock& clock, std::chrono::milliseconds wait);

  // Take, for a change of the file `target` (a save of the configuration,
  // any change of a session), waiting kSaveLockWait: a wait that ends is the
  // error "<failed>: <why>", and a lock file that is there but cannot be
  // used leaves the change unguarded, `logger` telling it: `warning`, the
  // lock file's path and why.
  static sdk::Expected<FileLock> TakeForChange(const SaveTarget& target, Clock& clock, Logger& logger,
                                               std::string_view warning, std::string_view failed);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Releases the lock; the lock file stays.
  ~FileLock();

  bool held() const { return fd_ >= 0; }
  // The lock file's path, for messages.
  const std::string& path() const { return path_; }
  // Why a lock file that is there guards nothing ("the lock file is a
  // link", "... is a folder", "... is not a regular file", "... belongs to
  // another user", "... has other links", "... cannot be opened: <reason>");
  // empty when it is held, or cannot be used for a reason nobody needs to
  // hear (no lock file can be made, the file system has no locks).
  const std::string& unused() const { return unused_; }

 private:
  FileLock(int fd, std::string path, std::string unused = {})
      : fd_(fd), path_(std::move(path)), unused_(std::move(unused)) {}
  int fd_ = -1;
  std::string path_;
  std::string unused_;
};

}  // namespace kv::client
