// An upload the server's HTTP/2 flow control holds back, as a server in
// front of a slow backend does: the stream's window is used up and the
// server gives it back only some time later. Meanwhile the client has
// nothing it may send, and the socket is writable all the same. The call
// waits for the window: it succeeds, the whole body arrives, and the wait
// does not keep the calling thread busy.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/core/http.h"
#include "tests/support/tls_server.h"

namespace sdk {
namespace {

using namespace std::chrono_literals;
using kv::test::TestCertificates;
using kv::test::TlsServer;

// Each stream may send this much of its body at a time; each time it has,
// the server holds the window shut for kPause: long enough for a client
// that goes round while it waits to go through thousands of rounds (some
// microseconds each), short enough that a whole upload is held back for
// well under a second.
constexpr uint32_t kWindow = 32 * 1024;
constexpr auto kPause = 80ms;

// CPU time of the calling thread, on which libcurl runs the transfer.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Bytes that differ from one place to the next, so that a piece of the
// body lost, sent twice or moved shows in the body the server got.
std::string Body(std::size_t size) {
  std::string body(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : body) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return body;
}

struct HeldUpload {
  const char* name;
  const char* method;
  std::size_t size;
};

// A body of whole windows, whose last window is used up by the frame that
// ends it, and one that ends partway into a window.
constexpr HeldUpload kHeldUploads[] = {
    {"PostOfWholeWindows", "POST", 8 * kWindow},
    {"PutEndingInsideAWindow", "PUT", 6 * kWindow + 1000},
};

// Each case has a server and a client of its own: a server still holding
// the window of a failed call back would hold the next call's connection
// back as well.
class HeldBackUpload : public ::testing::TestWithParam<HeldUpload> {
 protected:
  static void SetUpTestSuite() { certs_ = new TestCertificates; }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  // kv's own settings, and the test root as an extra root.
  static HttpClientSettings KvSettings() {
    HttpClientSettings settings;
    settings.connect_timeout = 30s;
    settings.stall_timeout = 30s;
    settings.idle_connection_timeout = 90s;
    settings.proxy_from_environment = false;
    settings.extra_root_certificates_pem = {certs_->Read("ca.pem")};
    return settings;
  }

  static TestCertificates* certs_;
};

TestCertificates* HeldBackUpload::certs_ = nullptr;

TEST_P(HeldBackUpload, WaitsForTheWindowWithoutKeepingTheThreadBusy) {
  if (!certs_->ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
  const HeldUpload& upload = GetParam();
  TlsServer server(*certs_, TlsServer::Protocol::kHttp2, {.window = kWindow, .pause = kPause});
  ASSERT_NE(server.Port(), 0);
  const std::shared_ptr<HttpClient> client = NewCurlHttpClient(KvSettings());

  // The connection is made first, so that the CPU time measured below is
  // that of the upload, not of the TLS handshake.
  HttpRequest hello;
  hello.Method = "GET";
  hello.URL = server.BaseURL() + "/hello";
  hello.Ctx = Context::Background();
  const auto greeted = client->Do(hello);
  ASSERT_TRUE(greeted) << greeted.error().Text();
  ASSERT_EQ(greeted->Proto, "HTTP/2");

  HttpRequest req;
  req.Method = upload.method;
  req.URL = server.BaseURL() + "/upload";
  req.Header.Add("Content-Type", "application/octet-stream");
  req.Body = Body(upload.size);
  req.Ctx = Context::Background();
  const auto cpu_before = ThreadCpuTime();
  const auto resp = client->Do(req);
  const auto cpu = ThreadCpuTime() - cpu_before;
  const int holds = server.Holds();
  const auto held = std::chrono::duration_cast<std::chrono::nanoseconds>(server.HeldTime());

  EXPECT_TRUE(resp) << resp.error().Text();
  // The server did hold the upload back.
  EXPECT_GT(holds, 0);
  // Waiting for a window costs the client next to nothing; a client that
  // goes round while the window is shut spends about the whole held time
  // (less only when the machine's load leaves it less).
  EXPECT_LT(cpu, held / 2) << "CPU time of the call " << cpu.count() / 1000 << " us, window held shut "
                           << held.count() / 1000 << " us in " << holds << " pauses";
  if (!resp) return;
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(resp->Proto, "HTTP/2");
  // The server answers with the body it got.
  EXPECT_EQ(resp->Body.size(), req.Body->size());
  EXPECT_TRUE(resp->Body == *req.Body) << "the body the server got differs from the one sent";
}

INSTANTIATE_TEST_SUITE_P(CurlHeldBackUploadTest, HeldBackUpload, ::testing::ValuesIn(kHeldUploads),
                         [](const ::testing::TestParamInfo<HeldUpload>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sdk
