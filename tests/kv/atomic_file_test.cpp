// Replacing the program's own files: temporary files that a killed run left
// behind are cleared by the next write to the same file, while one that a
// live run is still writing is left alone.
#include "src/client/config/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
}  // namespace kv::client
