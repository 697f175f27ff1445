// The lock of a folder: held until released, by one holder at a time, and
// nothing held (no error) where it cannot be taken.
#include "src/client/config/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "tests/support/temp_dir.h"

namespace kv::client {
namespace {

// Whether another holder could take the lock of `folder` now.
bool Free(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  const bool taken = flock(fd, LOCK_EX | LOCK_NB) == 0;
  EXPECT_TRUE(taken || errno == EWOULDBLOCK);
  close(fd);
  return taken;
}

TEST(FolderLockTest, HeldUntilReleased) {
  test::TempDir dir("kv-lock");
  std::optional<FolderLock> lock;
  lock.emplace(FolderLock::Take(dir.path()));
  EXPECT_TRUE(lock->held());
  EXPECT_FALSE(Free(dir.path()));
  FolderLock moved = std::move(*lock);
  lock.reset();  // the moved-from lock releases nothing
  EXPECT_TRUE(moved.held());
  EXPECT_FALSE(Free(dir.path()));
  {
    const FolderLock gone = std::move(moved);
  }
  EXPECT_TRUE(Free(dir.path()));
}

TEST(FolderLockTest, AFolderThatCannotBeOpenedHoldsNothing) {
  test::TempDir dir("kv-lock");
  const std::string file = dir.Write("file", "");
  for (const std::string& path : {dir.path() + "/missing", file}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(FolderLock::Take(path).held());
  }
}

}  // namespace
}  // namespace kv::client
