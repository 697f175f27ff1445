// Sound answers that arrive slowly, a byte per write, with a long stretch
// that libcurl takes in whole before it hands any of it on: a header field,
// a chunk-size line with a long extension and a trailer field, over TCP and
// over TLS with each byte in a record of its own, and over TLS an answer in
// one full record. However many reads bring nothing the client can hand on,
// the call succeeds and gives the answer whole. Each answer also goes out
// in one write, which shows the answer itself sound. And the drip server
// stops at once whatever step its connection is at.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "sdk/core/http.h"
#include "tests/support/drip_server.h"
#include "tests/support/tls_server.h"

namespace sdk::test {
namespace {

using namespace std::chrono_literals;
using kv::test::DripServer;
using Wire = DripServer::Wire;

// How long a test waits for the server to reach a step: only a guard
// against a hang, far past what it takes on a slow, busy machine.
constexpr auto kHangGuard = std::chrono::milliseconds(60s);

// The size of a TLS record's content at its largest.
constexpr std::size_t kFullRecord = 16384;

const kv::test::TestCertificates& Certificates() {
  static const kv::test::TestCertificates certs;
  return certs;
}

// kv's own settings, with the test root as an extra root.
std::shared_ptr<HttpClient> NewClient() {
  HttpClientSettings settings;
  settings.connect_timeout = 30s;
  settings.stall_timeout = 30s;
  settings.idle_connection_timeout = 90s;
  settings.proxy_from_environment = false;
  settings.extra_root_certificates_pem = {Certificates().Read("ca.pem")};
  return NewCurlHttpClient(settings);
}

HttpRequest Get(const std::string& url) {
  HttpRequest req;
  req.Method = "GET";
  req.URL = url + "/api/v2/tasks";
  req.Header.Add("Accept", "application/json");
  req.Ctx = Context::Background();
  return req;
}

// n bytes that tell a piece lost, doubled or moved from the whole.
std::string Varied(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

// An answer as sent, and what the client must give of it: the value of
// its X-Long header field ("" when it has none) and its body.
struct Answer {
  std::string raw;
  std::string field;
  std::string body;
};

Answer LongHeaderField() {
  const std::string field = Varied(3000);
  const std::string body = "{\"tasks\":[]}";
  return {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Long: " + field +
              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
          field, body};
}

Answer LongChunkExtension() {
  return {
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\n"
      "a;note=" +
          Varied(2994) +
          "\r\n{\"tasks\":[\r\n"
          "2\r\n]}\r\n"
          "0\r\n\r\n",
      "", "{\"tasks\":[]}"};
}

Answer LongTrailerField() {
  return {
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nTrailer: X-Long\r\n"
      "Connection: close\r\n\r\n"
      "c\r\n{\"tasks\":[]}\r\n"
      "0\r\nX-Long: " +
          Varied(3000) + "\r\n\r\n",
      "", "{\"tasks\":[]}"};
}

// An answer of exactly one full TLS record's content.
Answer FullRecord() {
  auto head = [](std::size_t body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body) +
           "\r\nConnection: close\r\n\r\n";
  };
  // The body's length has as many digits as the record's.
  const std::string body = Varied(kFullRecord - head(kFullRecord).size());
  return {head(body.size()) + body, "", body};
}

struct DrippedCase {
  const char* name;
  Wire wire;
  Answer answer;
  std::size_t piece;
};

void PrintTo(const DrippedCase& c, std::ostream* os) { *os << c.name; }

const std::vector<DrippedCase>& DrippedCases() {
  static const std::vector<DrippedCase> cases{
      {"HeaderField", Wire::kPlain, LongHeaderField(), 1},
      {"ChunkExtension", Wire::kPlain, LongChunkExtension(), 1},
      {"TrailerField", Wire::kPlain, LongTrailerField(), 1},
      {"TlsHeaderFieldRecordPerByte", Wire::kTlsRecordPerPiece, LongHeaderField(), 1},
      {"TlsChunkExtensionRecordPerByte", Wire::kTlsRecordPerPiece, LongChunkExtension(), 1},
      {"TlsTrailerFieldRecordPerByte", Wire::kTlsRecordPerPiece, LongTrailerField(), 1},
      {"TlsFullRecordByteByByte", Wire::kTlsLargeRecordsInPieces, FullRecord(), 1},
  };
  return cases;
}

// A case, and whether its answer goes out in pieces as the case says
// (true) or in one write.
class DrippedAnswers : public ::testing::TestWithParam<std::tuple<DrippedCase, bool>> {};

TEST_P(DrippedAnswers, AreReadWhole) {
  const auto& [c, dripped] = GetParam();
  if (c.wire != Wire::kPlain && !Certificates().ok()) {
    GTEST_SKIP() << "the openssl command could not make test certificates";
  }
  DripServer server(c.answer.raw, dripped ? c.piece : c.answer.raw.size(), c.wire, &Certificates());
  ASSERT_NE(server.Port(), 0);
  auto resp = NewClient()->Do(Get(server.BaseURL()));
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(resp->Proto, "HTTP/1.1");
  if (!c.answer.field.empty()) {
    const std::string field = resp->Header.Get("X-Long");
    EXPECT_EQ(field.size(), c.answer.field.size());
    EXPECT_TRUE(field == c.answer.field) << "the header field is not the one sent";
  }
  EXPECT_EQ(resp->Body.size(), c.answer.body.size());
  EXPECT_TRUE(resp->Body == c.answer.body) << "the body is not the one sent";
}

INSTANTIATE_TEST_SUITE_P(Cases, DrippedAnswers,
                         ::testing::Combine(::testing::ValuesIn(DrippedCases()), ::testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<DrippedCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Dripped" : "InOneWrite");
                         });

// The stall bound counts the bytes that came, also those libcurl keeps
// until their line is whole: a header field that comes 8 bytes every
// 400 ms, its line whole only after more than the bound of 2 s, ends
// well, and a server that then sends nothing more is told as a stall.
// Each gap is a fifth of the bound: no load makes a sound gap cross it.
TEST(StallBound, CountsTheBytesThatCameBeforeTheirLineWasWhole) {
  const std::string field = Varied(64);
  const std::string answer =
      "HTTP/1.1 200 OK\r\nX-Long: " + field + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
  HttpClientSettings settings;
  settings.stall_timeout = 2s;
  settings.proxy_from_environment = false;
  auto client = NewCurlHttpClient(settings);
  {
    DripServer server(answer, 8, Wire::kPlain, nullptr, 400ms);
    ASSERT_NE(server.Port(), 0);
    auto resp = client->Do(Get(server.BaseURL()));
    ASSERT_TRUE(resp) << resp.error().Text();
    EXPECT_EQ(resp->Header.Get("X-Long"), field);
    EXPECT_EQ(resp->Body, "{}");
  }
  // The head, then nothing for an hour: the bound ends the call, and says
  // so.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
  DripServer silent(head + "{}", head.size(), Wire::kPlain, nullptr, 1h);
  ASSERT_NE(silent.Port(), 0);
  auto resp = client->Do(Get(silent.BaseURL()));
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().Text().find("the answer stalled: nothing from the server for 2 s"), std::string::npos)
      << resp.error().Text();
}

// A client that connects and, when told, does the TLS handshake and sends
// a GET's head, and reads nothing: with its small receive buffer, the
// server's writes of a long answer soon wait for room.
class SilentClient {
 public:
  SilentClient(int port, bool tls, bool sends_request) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      return;
    }
    if (!sends_request) {
      ok_ = true;
      return;
    }
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (!tls) {
      ok_ = send(fd_, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
      return;
    }
    ctx_ = SSL_CTX_new(TLS_client_method());
    ssl_ = ctx_ ? SSL_new(ctx_) : nullptr;
    ok_ = ssl_ && SSL_set_fd(ssl_, fd_) == 1 && SSL_connect(ssl_) == 1 &&
          SSL_write(ssl_, head.data(), static_cast<int>(head.size())) == static_cast<int>(head.size());
  }
  ~SilentClient() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  SilentClient(const SilentClient&) = delete;
  SilentClient& operator=(const SilentClient&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool ok_ = false;
};

// Where the server's connection is when it is stopped.
enum class Step {
  kReadingTheRequest,  // connected, nothing sent (over TLS: in the handshake)
  kPausing,            // answering the transport's GET a byte at a time
  kWritingToAFullSocket,
};

class DripServerStop : public ::testing::TestWithParam<std::tuple<Wire, Step>> {};

// The server is destroyed at the step; destroying it returns (a hang fails
// the test at the test runner's time limit) and the call it served ends
// with an error, the answer cut short.
TEST_P(DripServerStop, EndsWhateverStepItsConnectionIsAt) {
  const auto [wire, step] = GetParam();
  const bool tls = wire != Wire::kPlain;
  if (tls && !Certificates().ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
  // Far longer than the test takes at a byte per write.
  const std::string long_answer =
      "HTTP/1.1 200 OK\r\nContent-Length: 16777216\r\nConnection: close\r\n\r\n" + std::string(16 << 20, 'x');
  auto server = std::make_unique<DripServer>(long_answer, step == Step::kPausing ? 1 : 1 << 20, wire, &Certificates());
  ASSERT_NE(server->Port(), 0);
  if (step == Step::kPausing) {
    auto client = NewClient();
    const HttpRequest req = Get(server->BaseURL());
    auto pending = std::async(std::launch::async, [&] { return client->Do(req); });
    // The server goes before the call is waited for, also when it never
    // began the answer: the call cannot end while the answer goes on.
    const bool answering = server->WaitForAnswer(kHangGuard);
    server.reset();
    auto resp = pending.get();
    ASSERT_TRUE(answering);
    EXPECT_FALSE(resp) << "a call whose answer was cut short succeeded";
    return;
  }
  SilentClient client(server->Port(), tls, step == Step::kWritingToAFullSocket);
  ASSERT_TRUE(client.ok());
  if (step == Step::kReadingTheRequest) {
    ASSERT_TRUE(server->WaitForConnection(kHangGuard));
  } else {
    ASSERT_TRUE(server->WaitForAnswer(kHangGuard));
  }
  server.reset();
}

std::string StepName(const testing::TestParamInfo<std::tuple<Wire, Step>>& info) {
  static const char* const wires[] = {"Plain", "TlsRecordPerPiece", "TlsLargeRecordsInPieces"};
  static const char* const steps[] = {"ReadingTheRequest", "Pausing", "WritingToAFullSocket"};
  return std::string(wires[static_cast<int>(std::get<0>(info.param))]) +
         steps[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DripServerStop,
    ::testing::Combine(::testing::Values(Wire::kPlain, Wire::kTlsRecordPerPiece, Wire::kTlsLargeRecordsInPieces),
                       ::testing::Values(Step::kReadingTheRequest, Step::kPausing, Step::kWritingToAFullSocket)),
    StepName);

}  // namespace
}  // namespace sdk::test
