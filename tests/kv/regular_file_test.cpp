// Reading the program's own files: regular files whole, up to the bound;
// nothing there is no file; anything else, and a file past the bound, is
// refused at once with its reason.
#include "src/client/config/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFileTest, ReadsRegularFilesWholeAndRefusesEverythingElse) {
  test::TempDir dir("kv-read");
  const std::string large(kMaxOwnFileSize, 'x');  // as large as may be read
  dir.Write("text", "one\ntwo");
  dir.Write("empty", "");
  dir.Write("large", large);
  dir.Write("too-large", large + "x");
  fs::create_symlink("text", dir.path() + "/link");
  fs::create_symlink("missing", dir.path() + "/dangling");
  fs::create_directory(dir.path() + "/folder");
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);

  struct Case {
    std::string path;
    std::optional<std::string> content;  // when read
    std::string error;                   // when refused
  };
  const std::string p = dir.path() + "/";
  const Case cases[] = {
      {p + "text", "one\ntwo", ""},
      {p + "empty", "", ""},
      {p + "large", large, ""},
      {p + "link", "one\ntwo", ""},
      {p + "missing", std::nullopt, ""},
      {p + "dangling", std::nullopt, ""},
      {p + "text/below", std::nullopt, ""},
      {p + "too-large", std::nullopt, "read " + p + "too-large: the file is too large"},
      {p + "folder", std::nullopt, "read " + p + "folder: is a folder"},
      // A path that names a folder, whatever is there: "text/" is no name
      // of the file text.
      {p + "text/", std::nullopt, "read " + p + "text/: " + std::strerror(EISDIR)},
      {p + "text/.", std::nullopt, "read " + p + "text/.: " + std::strerror(EISDIR)},
      {p + "missing/", std::nullopt, "read " + p + "missing/: " + std::strerror(EISDIR)},
      // A pipe without a writer would block an ordinary open for ever.
      {p + "fifo", std::nullopt, "read " + p + "fifo: not a regular file"},
      {"/dev/zero", std::nullopt, "read /dev/zero: not a regular file"},
      {"/dev/null", std::nullopt, "read /dev/null: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = ReadRegularFile(c.path);
    if (!c.error.empty()) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error().Text();
    EXPECT_EQ(read->has_value(), c.content.has_value());
    if (c.content && *read) {
      EXPECT_TRUE(**read == *c.content) << "size " << (*read)->size();
    }
  }
}

}  // namespace
}  // namespace kv::client
