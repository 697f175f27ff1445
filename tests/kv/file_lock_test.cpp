// The lock of a file: held until released, by one holder at a time; a
// holder that keeps it makes the next one fail after its wait; the lock file
// is opened for writing, never follows a link and stays; nothing is held
// (no error) where it cannot or should not be taken, and a lock file that is
// there but may not be used (a folder, a FIFO, a link among them) says why;
// root hands over only a lock file it has just made, and removes one it
// cannot hand over while it is still the one made.
#include "src/client/config/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/as_nobody.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Whether another holder could take the lock of `path` now.
bool Free(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  const bool taken = flock(fd, LOCK_EX | LOCK_NB) == 0;
  EXPECT_TRUE(taken || errno == EWOULDBLOCK);
  close(fd);
  return taken;
}

// The access mode (O_RDONLY, O_WRONLY, O_RDWR) of this process's open
// descriptors of `path`; none when there is none.
std::optional<int> OpenedAs(const std::string& path) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::string flags;
    while (info >> key >> flags) {
      if (key == "flags:") return static_cast<int>(std::stoi(flags, nullptr, 8) & O_ACCMODE);
    }
  }
  return std::nullopt;
}

// The file at `path` as a save takes it.
SaveTarget TargetOf(const std::string& path) {
  auto target = SaveTarget::Open(path);
  EXPECT_TRUE(target.has_value()) << target.error().message;
  return std::move(*target);
}

TEST(FileLockTest, HeldUntilReleasedAndTheFileStays) {
  test::TempDir dir("kv-lock");
  test::FakeClock clock;
  const SaveTarget target = TargetOf(dir.path() + "/config.json");
  const std::string path = dir.path() + "/config.json.lock";
  std::optional<FileLock> lock;
  {
    auto taken = FileLock::Take(target, clock, seconds(10));
    ASSERT_TRUE(taken.has_value());
    lock.emplace(std::move(*taken));
  }
  EXPECT_TRUE(lock->held());
  EXPECT_FALSE(Free(path));
  // Opened for writing: NFS makes a write lock of flock.
  EXPECT_EQ(OpenedAs(path), O_RDWR);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  FileLock moved = std::move(*lock);
  lock.reset();  // the moved-from lock releases nothing
  EXPECT_TRUE(moved.held());
  EXPECT_FALSE(Free(path));
  { const FileLock gone = std::move(moved); }
  EXPECT_TRUE(Free(path));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(clock.Elapsed(), milliseconds(0));

  // Taken again, an existing lock file is neither truncated nor replaced.
  dir.Write("config.json.lock", "kept");
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  auto again = FileLock::Take(target, clock, seconds(10));
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->held());
  EXPECT_EQ(dir.Read("config.json.lock"), "kept");
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, info.st_ino);
}

TEST(FileLockTest, ALockFileIsMade0600WhateverTheUmask) {
  // A lock file its owner could not open for writing would leave every
  // later save unguarded.
  test::TempDir dir("kv-lock");
  test::FakeClock clock;
  for (const mode_t mask : {0277, 0077, 0}) {
    SCOPED_TRACE(mask);
    const std::string name = "config-" + std::to_string(mask) + ".json";
    const SaveTarget target = TargetOf(dir.path() + "/" + name);
    const mode_t old_mask = umask(mask);
    auto lock = FileLock::Take(target, clock, seconds(10));
    umask(old_mask);
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->held());
    struct stat info {};
    ASSERT_EQ(stat((dir.path() + "/" + name + ".lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

TEST(FileLockTest, ALockKeptByAnotherEndsTheWaitWithAnError) {
  test::TempDir dir("kv-lock");
  test::FakeClock clock;
  const std::string path = dir.Write("config.json.lock", "");
  const int other = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);

  const SaveTarget target = TargetOf(dir.path() + "/config.json");
  auto taken = FileLock::Take(target, clock, seconds(10));
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().Text(), "another program has held its lock " + path + " for 10 s");
  EXPECT_GE(clock.Elapsed(), seconds(10));
  EXPECT_LT(clock.Elapsed(), seconds(11));

  // Once the other lets go, the next one takes it at once.
  close(other);
  auto next = FileLock::Take(target, clock, seconds(10));
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->held());
}

TEST(FileLockTest, WhatCannotOrShouldNotBeLockedHoldsNothing) {
  test::TempDir dir("kv-lock");
  test::FakeClock clock;
  fs::create_directory(dir.path() + "/folder.lock");
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.lock").c_str(), 0600), 0);
  // A link at the lock's name, planted to make the lock create or open
  // another file: neither followed nor replaced.
  fs::create_symlink(dir.path() + "/victim", dir.path() + "/planted.lock");
  const std::string existing = dir.Write("victim-existing", "mine");
  fs::create_symlink(existing, dir.path() + "/planted-existing.lock");
  // A second name of a file others may hold a lock on: the user's readable
  // file, whose holder would make every save wait and fail.
  const std::string readable = dir.Write("readable", "");
  fs::create_hard_link(readable, dir.path() + "/linked.lock");
  const int holder = open(readable.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_SH), 0);
  const struct {
    const char* file;
    const char* unused;
  } cases[] = {
      {"folder", "the lock file is a folder"},
      {"fifo", "the lock file is not a regular file"},
      {"planted", "the lock file is a link"},
      {"planted-existing", "the lock file is a link"},
      {"linked", "the lock file has other links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto lock = FileLock::Take(TargetOf(dir.path() + "/" + c.file), clock, seconds(10));
    ASSERT_TRUE(lock.has_value());
    EXPECT_FALSE(lock->held());
    EXPECT_EQ(lock->unused(), c.unused);
    EXPECT_EQ(lock->path(), dir.path() + "/" + c.file + ".lock");
  }
  close(holder);
  EXPECT_FALSE(fs::exists(dir.path() + "/victim"));
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/planted.lock"));
  EXPECT_TRUE(Free(existing));
  EXPECT_EQ(dir.Read("victim-existing"), "mine");
  EXPECT_EQ(clock.Elapsed(), milliseconds(0));
}

TEST(FileLockTest, AnotherUsersLockFileIsNotWaitedOnAndRootHandsOverOnlyOneItMade) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the taker as nobody";
  // In a shared folder, a lock file another user made and holds (here
  // root's, which anyone may open) would let that user stop the saves.
  test::TempDir dir("kv-lock");
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  const std::string path = dir.Write("config.json.lock", "");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  const int other = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const std::string outcome = test::RunAsNobody([&] {
    test::FakeClock clock;
    auto lock = FileLock::Take(TargetOf(dir.path() + "/config.json"), clock, seconds(10));
    if (!lock) return lock.error().Text();
    return std::string(lock->held() ? "held" : "not held: ") + lock->unused();
  });
  EXPECT_EQ(outcome, "not held: the lock file belongs to another user");
  close(other);

  // Root takes a lock file of another user's. One it makes beside that
  // user's file goes to that user; one of root's that was there stays
  // root's, whoever made the file beside it.
  const std::string owners[] = {dir.Write("new.json", "{}"), dir.Write("svc", "{}")};
  for (const std::string& file : owners) ASSERT_EQ(chown(file.c_str(), test::kNobody, test::kNobody), 0);
  const std::string kept = dir.Write("svc.lock", "");
  ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
  struct Case {
    const char* file;
    uid_t owner;
  };
  for (const Case& c : {Case{"new.json", test::kNobody}, Case{"svc", 0}}) {
    SCOPED_TRACE(c.file);
    test::FakeClock clock;
    auto lock = FileLock::Take(TargetOf(dir.path() + "/" + c.file), clock, seconds(10));
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->held());
    struct stat info {};
    ASSERT_EQ(stat((dir.path() + "/" + c.file + ".lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.owner);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

TEST(FileLockTest, ALockFileRootCannotGiveAwayIsRemovedWhileItIsTheOneMade) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, whose lock files in a user's folder go to that user";
  // Root that cannot give a lock file it made to the user removes it again
  // and takes no lock; a file the user put at its name meanwhile (a hook
  // swaps it in right after the lock file is made) is the user's, and
  // stays where it is.
  test::TempDir dir("kv-lock");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string home = dir.path() + "/home";
  fs::create_directory(home);
  ASSERT_EQ(chown(home.c_str(), test::kNobody, test::kNobody), 0);
  const std::string lock_file = home + "/config.json.lock";
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "as made");
    const std::string kept = dir.Write(home + "/kept", "the user's");
    ASSERT_EQ(chown(kept.c_str(), test::kNobody, test::kNobody), 0);
    const std::string outcome = test::RunAsRootWhoCannotGiveAway([&] {
      const auto exchange = [&](int folder, const std::string& name) {
        if (swapped) {
          EXPECT_EQ(renameat2(folder, name.c_str(), folder, "kept", RENAME_EXCHANGE), 0);
        }
      };
      auto target = SaveTarget::Open(home + "/config.json", SaveTarget::MissingFolders::kFail, "write", exchange);
      if (!target) return target.error().message;
      test::FakeClock clock;
      auto lock = FileLock::Take(*target, clock, seconds(10));
      if (!lock) return lock.error().Text();
      return std::string(lock->held() ? "held" : "not held: ") + lock->unused();
    });
    EXPECT_EQ(outcome, "not held: ");
    if (swapped) {
      EXPECT_EQ(dir.Read(lock_file), "the user's");
      EXPECT_EQ(fs::file_size(kept), 0u) << "root's lock file, where the user moved it";
    } else {
      EXPECT_FALSE(fs::exists(lock_file));
      EXPECT_EQ(dir.Read(kept), "the user's");
    }
    fs::remove(lock_file);
    fs::remove(kept);
  }
}

}  // namespace
}  // namespace kv::client
