// The HTTP client settings of the connection and the extra trusted roots of
// the configuration folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "src/client/config/regular_file.h"
#include "src/client/connection/http_client.h"
#include "tests/support/temp_dir.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;

class RootCAsFolder : public ::testing::Test {
 protected:
  std::string CAs() const { return dir_ + "/certs/CAs"; }
  void Write(const std::string& path, const std::string& text) { temp_.Write(path, text); }

  test::TempDir temp_{"kv-cas"};
  const std::string dir_ = temp_.path();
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
  EXPECT_EQ(roots.pem_texts, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(roots.error, std::nullopt);
}

TEST_F(RootCAsFolder, ReadsLargeBundlesWholeAndSkipsPipesDevicesAndSocketsSilently) {
  // A large CA bundle holding the needed root is read whole.
  const std::string bundle = std::string(3 << 20, '#') + "\n-----BEGIN CERTIFICATE-----\n";
  Write(CAs() + "/bundle.pem", bundle);
  ASSERT_EQ(mkfifo((CAs() + "/pipe").c_str(), 0600), 0);  // reading it would block for ever
  fs::create_symlink("/dev/zero", CAs() + "/zero");       // and this would never end
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = CAs() + "/socket";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  RootCAs roots = LoadCAs(dir_);
  ASSERT_EQ(roots.pem_texts.size(), 1u);
  EXPECT_TRUE(roots.pem_texts[0] == bundle);
  EXPECT_EQ(roots.error, std::nullopt);

  TestConsole console;
  Logger logger(console);
  sdk::HttpClientSettings settings = GetHTTPClientSettings(dir_, logger, {});
  close(sock);
  EXPECT_EQ(settings.extra_root_certificates_pem.size(), 1u);
  EXPECT_EQ(console.ErrText(), "");
}

TEST_F(RootCAsFolder, FolderThatCannotBeListedWarnsOnceAndKeepsTheSystemRoots) {
  Write(CAs(), "a file where the folder should be");
  RootCAs roots = LoadCAs(dir_);
  EXPECT_TRUE(roots.pem_texts.empty());
  ASSERT_NE(roots.error, std::nullopt);

  TestConsole console;
  Logger logger(console);
  sdk::HttpClientSettings settings = GetHTTPClientSettings(dir_, logger, {});
  const std::string err = console.ErrText();
  EXPECT_EQ(err.rfind("level=warning msg=\"Can't load root CAs\" error=", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_TRUE(settings.extra_root_certificates_pem.empty());
}

TEST_F(RootCAsFolder, FilesAreBoundedTogetherAndPastTheBoundTheRestIsNotRead) {
  // Links to one file at the bound of one file: each is read whole, but all
  // of them together were kept too (50 such links took 424 MB). The texts
  // kept stay within the bound, and one warning names the folder and it.
  const std::string big(kMaxOwnFileSize, '#');
  Write(dir_ + "/big.pem", big);
  Write(CAs() + "/a.pem", "small real set");
  for (int i = 0; i < 20; ++i) fs::create_symlink("../../big.pem", CAs() + "/big-" + std::to_string(100 + i));
  RootCAs roots = LoadCAs(dir_);
  ASSERT_EQ(roots.pem_texts.size(), 2u);
  EXPECT_EQ(roots.pem_texts[0], "small real set");
  EXPECT_TRUE(roots.pem_texts[1] == big);
  EXPECT_EQ(roots.error, std::nullopt);
  ASSERT_NE(roots.too_large, std::nullopt);

  TestConsole console;
  Logger logger(console);
  sdk::HttpClientSettings settings = GetHTTPClientSettings(dir_, logger, {});
  EXPECT_EQ(settings.extra_root_certificates_pem.size(), 2u);
  EXPECT_EQ(console.ErrText(), "level=warning msg=\"Can't load root CAs\" error=\"the files of " + CAs() +
                                   " pass 16 MiB together: big-101 and the files after it are not read\"\n");

  // Files that fill the bound exactly are all kept.
  fs::remove(CAs() + "/a.pem");
  roots = LoadCAs(dir_);
  EXPECT_EQ(roots.pem_texts.size(), 2u);
  ASSERT_NE(roots.too_large, std::nullopt);
  EXPECT_NE(roots.too_large->Text().find(": big-102 and"), std::string::npos) << roots.too_large->Text();
}

TEST(HTTPClientSettings, ConnectingAndSilenceAreBounded) {
  TestConsole console;
  Logger logger(console);
  const sdk::HttpClientSettings settings = GetHTTPClientSettings("/nonexistent", logger, {});
  EXPECT_EQ(settings.connect_timeout, std::chrono::seconds(30));
  EXPECT_EQ(settings.stall_timeout, std::chrono::seconds(30));
}

TEST_F(RootCAsFolder, FolderCertificatesReachTheClientSettings) {
  Write(CAs() + "/ca.pem", "pem text");
  TestConsole console;
  Logger logger(console);
  sdk::HttpClientSettings settings = GetHTTPClientSettings(dir_, logger, {});
  EXPECT_EQ(console.ErrText(), "");
  EXPECT_EQ(settings.extra_root_certificates_pem, std::vector<std::string>{"pem text"});
}

}  // namespace
}  // namespace kv::client
