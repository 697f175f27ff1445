// The HTTP client settings of the connection and the extra trusted roots of
// the configuration folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/client/http_client.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;

// Tests how LoadCAs reads a certs/CAs folder and how GetHTTPClientSettings passes the result on to
// the client. The fixture makes a fresh temporary directory for each test and deletes it
// afterwards. A test fills the folder through Write, then hands over the directory above certs,
// not CAs itself. What was read comes back as texts plus an optional error, and the settings tests
// also look at the log captured by the console.
class RootCAsFolder : public ::testing::Test {
 protected:
  RootCAsFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "kv-cas-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~RootCAsFolder() override { fs::remove_all(dir_); }

  std::string CAs() const { return dir_ + "/certs/CAs"; }
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string dir_;
};

TEST_F(RootCAsFolder, MissingFolderIsNoError) {
  RootCAs roots = LoadCAs(dir_);
  EXPECT_TRUE(roots.pem_texts.empty());
  EXPECT_EQ(roots.error, std::nullopt);
}

TEST_F(RootCAsFolder, ReadsFilesDirectlyInsideSkippingFolders) {
  Write(CAs() + "/b.pem", "second");
  Write(CAs() + "/a.pem", "first");
  Write(CAs() + "/nested/c.pem", "not read: below a sub-folder");
  fs::create_directory(CAs() + "/empty-folder");
  RootCAs roots = LoadCAs(dir_);
  // The files were written in the order b, a, so this expects sorting by name, not by creation.
  EXPECT_EQ(roots.pem_texts, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(roots.error, std::nullopt);
}

TEST_F(RootCAsFolder, SkipsPipesDevicesAndHugeFiles) {
  Write(CAs() + "/a.pem", "first");
  ASSERT_EQ(mkfifo((CAs() + "/pipe").c_str(), 0600), 0);  // reading it would block forever
  fs::create_symlink("/dev/zero", CAs() + "/zero");       // and this would never end
  // 1,048,577 bytes, one more than 1 MiB: the file is left out whole, not cut.
  Write(CAs() + "/huge.pem", std::string((1 << 20) + 1, 'x'));
  RootCAs roots = LoadCAs(dir_);
  EXPECT_EQ(roots.pem_texts, (std::vector<std::string>{"first"}));
}

TEST_F(RootCAsFolder, FolderThatCannotBeListedWarnsOnceAndKeepsTheSystemRoots) {
  // Write creates certs as a folder and CAs as a plain file, so the path exists, unlike in
  // MissingFolderIsNoError.
  Write(CAs(), "a file where the folder should be");
  RootCAs roots = LoadCAs(dir_);
  EXPECT_TRUE(roots.pem_texts.empty());
  ASSERT_NE(roots.error, std::nullopt);

  TestConsole console;
  Logger logger(console);
  sdk::HttpClientSettings settings = GetHTTPClientSettings(dir_, logger);
  const std::string err = console.ErrText();
  EXPECT_EQ(err.rfind("level=warning msg=\"Can't load root CAs\" error=", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_TRUE(settings.extra_root_certificates_pem.empty());
}

TEST_F(RootCAsFolder, FolderCertificatesReachTheClientSettings) {
  Write(CAs() + "/ca.pem", "pem text");
  TestConsole console;
  Logger logger(console);
  sdk::HttpClientSettings settings = GetHTTPClientSettings(dir_, logger);
  EXPECT_EQ(console.ErrText(), "");
  EXPECT_EQ(settings.extra_root_certificates_pem, std::vector<std::string>{"pem text"});
}

}  // namespace
}  // namespace kv::client
