// The temporary folder: fresh for each use, files written and read under
// it, and removed whole at the end, even a folder left without rights.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kv::test {
namespace {

namespace fs = std::filesystem;

TEST(TempDirTest, WritesReadsAndRemovesEverything) {
  std::string path;
  {
    TempDir dir("kv-support");
    TempDir other("kv-support");
    path = dir.path();
    EXPECT_NE(path, other.path());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    EXPECT_EQ(fs::path(path).filename().string().rfind("kv-support-", 0), 0u) << path;

    const std::string file = dir.Write("a/b/c.txt", std::string("one\0two", 7));
    EXPECT_EQ(file, path + "/a/b/c.txt");
    EXPECT_EQ(dir.Read("a/b/c.txt"), std::string("one\0two", 7));
    EXPECT_EQ(dir.Read(file), std::string("one\0two", 7));
    EXPECT_EQ(dir.Read("missing"), "");

    fs::permissions(path + "/a", fs::perms::owner_read);
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace kv::test
