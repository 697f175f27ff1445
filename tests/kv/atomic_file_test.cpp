// Replacing the program's own files: temporary files that a killed run left
// behind are cleared by the next write to the same file, while one that a
// live run is still writing is left alone; the mode and group the new file
// gets, and a file the user may not write.
#include "src/client/config/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>

#include "tests/support/temp_dir.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(WriteFileAtomicallyTest, ClearsTemporariesLeftByKilledRunsOnly) {
  test::TempDir dir("kv-atomic");
  const std::string target = dir.path() + "/config.json";
  // Left by runs killed between creating and renaming: the old secrets.
  dir.Write(".config.json.tmp-Ab12Cd", "{\"password\": \"old\"}");
  dir.Write(".config.json.tmp-XXXXXX", "");
  // Still being written by a live run, which holds its lock.
  const std::string live = dir.Write(".config.json.tmp-Live00", "partial");
  const int live_fd = open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live_fd, 0);
  ASSERT_EQ(flock(live_fd, LOCK_EX), 0);
  // Not this file's temporaries, or not files.
  dir.Write(".session.tmp-Ab12Cd", "other file's");
  dir.Write(".config.json.tmp-", "no suffix");
  fs::create_directory(dir.path() + "/.config.json.tmp-folder");
  fs::create_symlink(dir.path() + "/.session.tmp-Ab12Cd", dir.path() + "/.config.json.tmp-link");

  ASSERT_EQ(WriteFileAtomically(target, "new"), std::nullopt);
  EXPECT_EQ(dir.Read("config.json"), "new");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"config.json", ".config.json.tmp-Live00", ".session.tmp-Ab12Cd", ".config.json.tmp-",
                                   ".config.json.tmp-folder", ".config.json.tmp-link"}));
  EXPECT_EQ(dir.Read(".session.tmp-Ab12Cd"), "other file's");

  // Once that run is gone, the next write clears its file too.
  close(live_fd);
  ASSERT_EQ(WriteFileAtomically(target, "newer"), std::nullopt);
  EXPECT_EQ(Names(dir.path()).count(".config.json.tmp-Live00"), 0u);
  EXPECT_EQ(dir.Read("config.json"), "newer");
}

TEST(WriteFileAtomicallyTest, ASymlinkedTargetClearsTemporariesBesideTheRealFile) {
  test::TempDir dir("kv-atomic");
  dir.Write("real/.target.json.tmp-Ab12Cd", "stale");
  dir.Write("real/target.json", "{}");
  fs::create_symlink("real/target.json", dir.path() + "/config.json");
  ASSERT_EQ(WriteFileAtomically(dir.path() + "/config.json", "new"), std::nullopt);
  EXPECT_EQ(Names(dir.path() + "/real"), std::set<std::string>{"target.json"});
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/config.json"));
  EXPECT_EQ(dir.Read("real/target.json"), "new");
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

constexpr gid_t kNoGroup = 65534;
constexpr uid_t kNobody = 65534;

TEST(WriteFileAtomicallyTest, ANewFileIsOwnerOnlyAnExistingOneKeepsItsModeAndGroup) {
  test::TempDir dir("kv-atomic");
  // Root may give a file any group; another user only its own.
  const gid_t other_group = geteuid() == 0 ? kNoGroup : getegid();
  struct Case {
    const char* name;
    std::optional<mode_t> existing;  // none: no file yet
    FileMode how;
    mode_t mode;
    gid_t group;
  };
  const Case cases[] = {
      {"new", std::nullopt, FileMode::kKeepExisting, 0600, getegid()},
      {"group-readable", 0640, FileMode::kKeepExisting, 0640, other_group},
      {"world-readable", 0644, FileMode::kKeepExisting, 0644, other_group},
      {"read-only", 0400, FileMode::kKeepExisting, 0400, other_group},
      {"session", 0644, FileMode::kOwnerOnly, 0600, getegid()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/" + c.name + ".json";
    if (c.existing) {
      dir.Write(std::string(c.name) + ".json", "old");
      ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), other_group), 0);
      ASSERT_EQ(chmod(path.c_str(), *c.existing), 0);
    }
    if (geteuid() != 0 && c.existing && !(*c.existing & 0200)) continue;  // refused: see the test below
    ASSERT_EQ(WriteFileAtomically(path, "new", c.how), std::nullopt);
    EXPECT_EQ(dir.Read(path), "new");
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_gid, c.group);
  }
  EXPECT_EQ(Names(dir.path()).size(), std::size(cases));

  // Through a symbolic link: the file it points to keeps its mode.
  fs::create_symlink("group-readable.json", dir.path() + "/link.json");
  ASSERT_EQ(WriteFileAtomically(dir.path() + "/link.json", "newer", FileMode::kKeepExisting), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/link.json"));
  EXPECT_EQ(dir.Read("group-readable.json"), "newer");
  EXPECT_EQ(StatOf(dir.path() + "/group-readable.json").st_mode & 07777, 0640u);
}

// Runs WriteFileAtomically(path, data, kKeepExisting) as a user who does not
// own the test's files: as nobody in a child process when the test runs as
// root (root may write every file), else in this process. Gives the error's
// text, "" when none.
std::string WriteAsAnotherUser(const std::string& path, const std::string& data) {
  if (geteuid() != 0) {
    const sdk::Status status = WriteFileAtomically(path, data, FileMode::kKeepExisting);
    return status ? status->Text() : "";
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    if (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0) _exit(2);
    const sdk::Status status = WriteFileAtomically(path, data, FileMode::kKeepExisting);
    const std::string text = status ? status->Text() : "";
    if (write(pipe_fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return text;
}

TEST(WriteFileAtomicallyTest, AFileTheUserMayNotWriteIsRefusedAndNothingIsWritten) {
  test::TempDir dir("kv-atomic");
  // The folder lets anyone add and rename files: only the file's own mode
  // stands in the way.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string target = dir.Write("config.json", "old");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  fs::create_symlink("config.json", dir.path() + "/link.json");
  for (const char* name : {"config.json", "link.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteAsAnotherUser(dir.path() + "/" + name, "new"), "write " + target + ": Permission denied");
    EXPECT_EQ(dir.Read("config.json"), "old");
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0444u);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"config.json", "link.json"}));
  }

  // A file others may write is replaced; its group, which the writer may not
  // give, becomes the writer's own and loses its rights.
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  EXPECT_EQ(WriteAsAnotherUser(target, "new"), "");
  EXPECT_EQ(dir.Read("config.json"), "new");
  const struct stat info = StatOf(target);
  if (geteuid() == 0) {
    EXPECT_EQ(info.st_mode & 07777, 0606u);
    EXPECT_EQ(info.st_gid, kNoGroup);
  }
}

TEST(WriteFileAtomicallyTest, AGroupTheWriterMayNotGiveLosesItsBits) {
  // Only root can make a file of the writer's with a group the writer is
  // outside of.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer as nobody";
  test::TempDir dir("kv-atomic");
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  constexpr gid_t kForeignGroup = 4242;  // nobody is no member
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {
      {0640, 0600},  // a password the group could read
      {0660, 0600},
      {0664, 0604},
      {0604, 0604},
      {0600, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string target = dir.Write("config.json", "{\"password\": \"old\"}");
    ASSERT_EQ(chown(target.c_str(), kNobody, kForeignGroup), 0);
    ASSERT_EQ(chmod(target.c_str(), c.before), 0);
    EXPECT_EQ(WriteAsAnotherUser(target, "new"), "");
    EXPECT_EQ(dir.Read("config.json"), "new");
    const struct stat info = StatOf(target);
    EXPECT_EQ(info.st_mode & 07777, c.after);
    EXPECT_EQ(info.st_gid, kNoGroup);
    EXPECT_EQ(info.st_uid, kNobody);
  }
}

}  // namespace
}  // namespace kv::client
