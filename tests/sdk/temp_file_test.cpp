/*
 * Exercises File on real files and descriptors: creating, opening, reading, writing, closing and
 * moving. Results come in two shapes: CreateTemp, Open, ReadAll and Offset give a value or an
 * error, while WriteAll, Rewind and Close give an optional error, so for those has_value() means
 * failure. Reads and writes share one offset, which is why tests rewind between them.
 */
#include "sdk/core/temp_file.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace sdk {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Points TMPDIR at a fresh folder for each test and puts everything back
// afterwards.
class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, since setenv may invalidate the pointer getenv returned. The optional
    // keeps an unset TMPDIR apart from an empty one.
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  File MustCreate() {
    auto file = File::CreateTemp("HttpClientFile");
    EXPECT_TRUE(file.has_value()) << file.error().Text();
    return std::move(*file);
  }

  kv::test::TempDir dir_{"file_test"};
  std::optional<std::string> old_tmpdir_;
};

TEST_F(FileTest, CreatesANewPrivateFileInTheTempFolder) {
  File file = MustCreate();
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Name().starts_with(dir_.path() + "/HttpClientFile")) << file.Name();
  // The name must go on past the prefix, with the part that makes it unique.
  EXPECT_GT(file.Name().size(), (dir_.path() + "/HttpClientFile").size());
  struct stat st {};
  ASSERT_EQ(::stat(file.Name().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);

  // Each call gives a file of its own.
  File other = MustCreate();
  EXPECT_NE(other.Name(), file.Name());
  ASSERT_FALSE(file.WriteAll("mine").has_value());
  EXPECT_EQ(other.ReadAll().value_or("?"), "");
}

TEST_F(FileTest, ModeIs0600WhateverTheUmask) {
  // Under 0277 a file created with mode 0600 would end up as 0400, so the umask must not have the
  // last word on the mode.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    // The umask belongs to the whole process; it is put back before any assertion can leave the
    // test.
    const mode_t old = ::umask(mask);
    auto file = File::CreateTemp("HttpClientFile");
    ::umask(old);
    ASSERT_TRUE(file.has_value()) << file.error().Text();
    struct stat st {};
    ASSERT_EQ(::stat(file->Name().c_str(), &st), 0);
    // 07777 drops the file type but keeps setuid, setgid and sticky, so those must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << std::oct << mask;
  }
}

TEST_F(FileTest, FallsBackToTmpWithoutTmpdir) {
  ::unsetenv("TMPDIR");
  // This file lands in the real /tmp, outside the fixture's folder, so the test unlinks it itself.
  auto file = File::CreateTemp("HttpClientFileFallbackTest");
  ASSERT_TRUE(file.has_value()) << file.error().Text();
  EXPECT_TRUE(file->Name().starts_with("/tmp/HttpClientFileFallbackTest")) << file->Name();
  ::unlink(file->Name().c_str());
}

TEST_F(FileTest, AGivenFolderIsUsedWhateverTmpdirSays) {
  kv::test::TempDir given{"file_test_given"};
  // Trailing slashes must not show in the name: "given//" still yields "given/HttpClientFile...".
  for (const std::string& folder : {given.path(), given.path() + "//"}) {
    auto file = File::CreateTemp("HttpClientFile", folder);
    ASSERT_TRUE(file.has_value()) << file.error().Text();
    EXPECT_TRUE(file->Name().starts_with(given.path() + "/HttpClientFile")) << file->Name();
  }
  // $TMPDIR holds the given folder (made there) and no file.
  for (const auto& entry : fs::directory_iterator(dir_.path())) EXPECT_TRUE(entry.is_directory()) << entry.path();

  auto missing = File::CreateTemp("HttpClientFile", given.path() + "/missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().Text().find(given.path() + "/missing/HttpClientFile"), std::string::npos)
      << missing.error().Text();
  // The s suffix keeps the bytes after the NUL; a plain literal would turn into just "nul".
  EXPECT_FALSE(File::CreateTemp("HttpClientFile", "nul\0byte"s).has_value());
}

TEST_F(FileTest, CreateFailsOutsideTheTempFolder) {
  for (const auto& prefix : {"../escape"s, "sub/name"s, "nul\0byte"s}) {
    auto file = File::CreateTemp(prefix);
    EXPECT_FALSE(file.has_value()) << testing::PrintToString(prefix);
  }
  // A refused prefix must leave nothing behind.
  EXPECT_TRUE(fs::is_empty(dir_.path()));

  ::setenv("TMPDIR", (dir_.path() + "/missing").c_str(), 1);
  auto file = File::CreateTemp("HttpClientFile");
  ASSERT_FALSE(file.has_value());
  EXPECT_NE(file.error().Text().find(dir_.path() + "/missing/HttpClientFile"), std::string::npos)
      << file.error().Text();
}

TEST_F(FileTest, WriteRewindReadRoundTrip) {
  File file = MustCreate();
  // Larger than one read chunk, with NUL and high bytes.
  std::string data;
  // 7 and 256 share no factor, so each run of 256 steps yields every byte value once.
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7);
  ASSERT_FALSE(file.WriteAll(data).has_value());
  // value_or(-1) turns an error into a plain mismatch, as no real offset is negative.
  EXPECT_EQ(file.Offset().value_or(-1), 100000);
  EXPECT_EQ(file.ReadAll().value_or("?"), "");  // at the end already

  ASSERT_FALSE(file.Rewind().has_value());
  EXPECT_EQ(file.Offset().value_or(-1), 0);
  auto read = file.ReadAll();
  ASSERT_TRUE(read.has_value()) << read.error().Text();
  // Compared inside EXPECT_TRUE so that a failure does not print 100000 binary bytes.
  EXPECT_TRUE(*read == data);

  // ReadAll reads from the current offset.
  ASSERT_FALSE(file.Rewind().has_value());
  // Moves the offset behind File's back through its descriptor; the last 10 bytes remain to be
  // read.
  ASSERT_EQ(::lseek(file.Fd(), 99990, SEEK_SET), 99990);
  EXPECT_EQ(file.ReadAll().value_or("?"), data.substr(99990));
}

TEST_F(FileTest, OpenReadsAnExistingFileOnly) {
  const std::string path = dir_.path() + "/upload.yaml";
  {
    // The inner scope closes the writing descriptor before the file is opened again under its new
    // name.
    File created = MustCreate();
    ASSERT_FALSE(created.WriteAll("a: 1\n").has_value());
    fs::rename(created.Name(), path);
  }
  auto file = File::Open(path);
  ASSERT_TRUE(file.has_value()) << file.error().Text();
  EXPECT_EQ(file->Name(), path);
  EXPECT_EQ(file->ReadAll().value_or("?"), "a: 1\n");
  EXPECT_TRUE(file->WriteAll("more").has_value());  // read-only

  auto missing = File::Open(dir_.path() + "/missing.yaml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().Text().find(dir_.path() + "/missing.yaml"), std::string::npos) << missing.error().Text();
  // A NUL would cut the path short and open another file.
  EXPECT_FALSE(File::Open(path + "\0.secret"s).has_value());
}

TEST_F(FileTest, CloseReleasesTheDescriptorOnce) {
  File file = MustCreate();
  // Saved before Close, so that the descriptor itself can be probed afterwards.
  const int fd = file.Fd();
  ASSERT_FALSE(file.Close().has_value());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  // A second Close reports an error; closing the old number again could hit a descriptor opened
  // since.
  EXPECT_TRUE(file.Close().has_value());
  EXPECT_TRUE(file.WriteAll("x").has_value());
  EXPECT_TRUE(file.Rewind().has_value());
  EXPECT_FALSE(file.ReadAll().has_value());
  EXPECT_FALSE(file.Offset().has_value());
  // The file itself stays: the caller removes it.
  EXPECT_TRUE(fs::exists(file.Name()));
}

TEST_F(FileTest, MoveTransfersOwnershipAndDestructorCloses) {
  // Declared outside the block so that both can be checked after the destructors have run.
  int fd = -1;
  std::string name;
  {
    File first = MustCreate();
    fd = first.Fd();
    name = first.Name();
    File second = std::move(first);
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(second.Fd(), fd);
    EXPECT_EQ(second.Name(), name);

    // Move-assigning closes the descriptor the target held before.
    File third = MustCreate();
    const int third_fd = third.Fd();
    third = std::move(second);
    EXPECT_EQ(::fcntl(third_fd, F_GETFD), -1);
    EXPECT_EQ(third.Fd(), fd);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  // Only third still owned fd at the end of the block, so its destructor closed it; the file stays
  // on disk.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_TRUE(fs::exists(name));
}

}  // namespace
}  // namespace sdk
