// The simulated server over HTTPS with a throwaway certificate.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/fake/sim_server.h"
#include "tests/fake/sim_tls_cert.h"
#include "tests/support/temp_dir.h"

namespace kvtest {
namespace {

// Serves HTTPS from the simulated server with a self-signed certificate and checks trust both
// ways: a client given that certificate as its CA gets an answer, a client given a different one
// gets none. The certificate is written first because its paths go into the options the server is
// built from. A second case names files that were not written and expects Start to report an
// error.
class HttpsTest : public ::testing::Test {
 protected:
  kv::test::TempDir temp_{"kv-sim-tls"};
  // Initialized from temp_, so it has to stay declared after it.
  const std::filesystem::path dir_ = temp_.path();
};

TEST_F(HttpsTest, ServesToAClientThatTrustsTheCertificateOnly) {
  auto files = WriteSelfSignedCert(dir_);
  ASSERT_TRUE(files) << files.error().Text();
  // Demands exactly 0600: a read bit for group or others would fail.
  EXPECT_EQ(std::filesystem::status(files->key_file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  SimServerOptions options;
  options.tls = *files;
  SimServer server(options);
  server.AddToken("t", "tls-user");
  ASSERT_EQ(server.Start(), std::nullopt);
  ASSERT_TRUE(server.BaseURL().starts_with("https://127.0.0.1:"));

  httplib::SSLClient trusting("127.0.0.1", server.Port());
  trusting.set_ca_cert_path(files->cert_file.c_str());
  trusting.enable_server_certificate_verification(true);
  auto res = trusting.Get(std::string(SimServer::kUsersMePath), {{"Authorization", "Bearer t"}});
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);

  auto other_dir = dir_ / "other";
  std::filesystem::create_directory(other_dir);
  auto other = WriteSelfSignedCert(other_dir);
  ASSERT_TRUE(other);
  httplib::SSLClient stranger("127.0.0.1", server.Port());
  stranger.set_ca_cert_path(other->cert_file.c_str());
  stranger.enable_server_certificate_verification(true);
  // The handshake fails before a request is sent, so no answer comes back at all and the missing
  // token plays no part.
  EXPECT_FALSE(stranger.Get(std::string(SimServer::kUsersMePath)));
}

TEST_F(HttpsTest, RefusesToStartWithoutUsableCertificate) {
  SimServerOptions options;
  options.tls = TlsFiles{dir_ / "missing.pem", dir_ / "missing-key.pem"};
  SimServer server(options);
  EXPECT_NE(server.Start(), std::nullopt);
}

}  // namespace
}  // namespace kvtest
