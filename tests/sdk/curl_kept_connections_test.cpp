// Requests that change the server go out on the connection a call before
// them kept, and still reach the server at most once: a lost answer fails
// the call; a server that closes connections idle for a second, or after
// every few requests, never fails a call nor gets a request twice. Over
// HTTP/1.1 with kept connections and over HTTP/2 with TLS, against the
// simulated server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/sim_wires.h"

namespace sdk::test {
namespace {

using namespace std::chrono_literals;

class KeptConnections : public ::testing::TestWithParam<Wire> {
 protected:
  // Starts the server on the test's wire; the test goes on only when
  // Started() (it is skipped without the openssl command's certificates).
  void Start(const kvtest::SimServerOptions& options) {
    wire_ = std::make_unique<SimWire>(GetParam(), options);
    if (wire_->NoCertificates()) GTEST_SKIP() << "the openssl command could not make test certificates";
    ASSERT_TRUE(wire_->ok());
  }
  bool Started() const { return wire_ && !IsSkipped() && !HasFatalFailure(); }

  // The journal's requests: "<method> <connection>" each.
  std::vector<std::string> Received() const {
    std::vector<std::string> seen;
    for (const auto& req : wire_->server().Journal()) seen.push_back(req.method + " " + std::to_string(req.connection));
    return seen;
  }

  std::unique_ptr<SimWire> wire_;
};

// Calls in a row on a server that keeps connections: every one, changing
// or not, goes out on the first call's connection.
TEST_P(KeptConnections, AChangingRequestAfterAGetGoesOutOnItsConnection) {
  Start({});
  if (!Started()) return;
  SimWire& wire = *wire_;
  auto client = wire.NewClient();
  for (const std::string method : {"GET", "PUT", "PUT", "GET", "PUT"}) {
    auto resp = client->Do(wire.Request(method, 0));
    ASSERT_TRUE(resp) << method << ": " << resp.error().Text();
    EXPECT_EQ(resp->StatusCode, 200) << method << ": " << resp->Body;
  }
  EXPECT_EQ(Received(), (std::vector<std::string>{"GET 0", "PUT 0", "PUT 0", "GET 0", "PUT 0"}));
}

// The server acts on a changing request that came on the connection a GET
// kept, then loses its answer (the connection ends without it): the
// request reached the server once, and the call fails saying it may have
// been carried out.
TEST_P(KeptConnections, ALostAnswerOnAKeptConnectionIsNotSentAgain) {
  Start({});
  if (!Started()) return;
  SimWire& wire = *wire_;
  auto client = wire.NewClient();
  ASSERT_TRUE(client->Do(wire.Request("GET", 0)));
  wire.server().LoseAnswer("PUT", "/api/v2/tasks/{}/action/defer_run");
  const HttpRequest req = wire.Request("PUT", 0);
  auto resp = client->Do(req);
  ASSERT_FALSE(resp) << resp->StatusCode;
  const std::string& text = resp.error().Text();
  EXPECT_TRUE(text.starts_with("PUT \"" + req.URL + "\": ")) << text;
  EXPECT_TRUE(text.ends_with(kMayHaveActed)) << text;
  EXPECT_EQ(Received(), (std::vector<std::string>{"GET 0", "PUT 0"}));
}

// A server that closes connections idle for a second, and changing calls
// about a second apart, a little under and over, and one soon after the
// call before: each reaches the server once and succeeds. The waits are
// the test: a connection idle that long is closed as a request may come.
TEST_P(KeptConnections, AServerThatClosesConnectionsIdleForASecondNeverFailsNorDoublesAChangingCall) {
  kvtest::SimServerOptions options;
  options.idle_close = 1s;
  Start(options);
  if (!Started()) return;
  SimWire& wire = *wire_;
  auto client = wire.NewClient();
  // Most of them within a few ms of the second, where the server's close
  // and the next request cross.
  const std::chrono::milliseconds gaps[] = {950ms, 990ms, 995ms, 1000ms, 200ms, 1003ms, 1006ms, 1010ms, 1100ms};
  ASSERT_TRUE(client->Do(wire.Request("PUT", 0)));
  for (const auto gap : gaps) {
    std::this_thread::sleep_for(gap);
    auto resp = client->Do(wire.Request("PUT", 0));
    ASSERT_TRUE(resp) << "after " << gap.count() << " ms: " << resp.error().Text();
    EXPECT_EQ(resp->StatusCode, 200);
  }
  const auto journal = wire.server().Journal();
  EXPECT_EQ(journal.size(), std::size(gaps) + 1);
}

// A server that ends each connection after its third request ("Connection:
// close" on the third answer over HTTP/1.1, a GOAWAY naming the third
// stream over HTTP/2): every call, changing or not, reaches it once and
// succeeds, three to a connection.
TEST_P(KeptConnections, AServerThatEndsEveryConnectionAfterThreeRequestsNeverFailsNorDoublesACall) {
  kvtest::SimServerOptions options;
  options.requests_per_connection = 3;
  Start(options);
  if (!Started()) return;
  SimWire& wire = *wire_;
  auto client = wire.NewClient();
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) {
    const std::string method = i % 3 == 1 ? "GET" : "PUT";
    auto resp = client->Do(wire.Request(method, 0));
    ASSERT_TRUE(resp) << "call " << i << ": " << resp.error().Text();
    EXPECT_EQ(resp->StatusCode, 200);
    expected.push_back(method + " " + std::to_string(i / 3));
  }
  EXPECT_EQ(Received(), expected);
}

// A request the server refused before it took it: over HTTP/2 its stream
// reset with REFUSED_STREAM, the server's word that it did not take it, and
// libcurl sends it again. A changing request that went out on a connection
// made for it goes out again and succeeds (the first call of a client); on
// a kept connection libcurl does not tell a refused stream from a
// connection that died, and it is not sent again: the call fails saying the
// server may have carried it out. Over HTTP/1.1, which has no such word,
// the server closes the connection, and nothing tells that from a lost
// answer on either connection.
TEST_P(KeptConnections, ARefusedRequestIsSentAgainOnlyWhereTheServerSaidSo) {
  Start({});
  if (!Started()) return;
  SimWire& wire = *wire_;
  const bool http2 = GetParam() == Wire::kHttp2OverTls;
  wire.server().RefuseRequest("PUT", "/api/v2/tasks/{}/action/defer_run");
  auto client = wire.NewClient();
  auto first = client->Do(wire.Request("PUT", 0));
  EXPECT_EQ(static_cast<bool>(first), http2) << (first ? "" : first.error().Text());
  if (!first) {
    EXPECT_TRUE(first.error().Text().ends_with(kMayHaveActed)) << first.error().Text();
  }

  EXPECT_EQ(Received(), http2 ? std::vector<std::string>{"PUT 1"} : std::vector<std::string>{});

  wire.server().ClearJournal();
  ASSERT_TRUE(client->Do(wire.Request("GET", 0)));
  wire.server().RefuseRequest("PUT", "/api/v2/tasks/{}/action/defer_run");
  auto kept = client->Do(wire.Request("PUT", 0));
  ASSERT_FALSE(kept) << kept->StatusCode;
  EXPECT_TRUE(kept.error().Text().ends_with(kMayHaveActed)) << kept.error().Text();
  const auto journal = Received();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_TRUE(journal[0].starts_with("GET ")) << journal[0];
}

INSTANTIATE_TEST_SUITE_P(Wires, KeptConnections, ::testing::Values(Wire::kHttp1KeptConnections, Wire::kHttp2OverTls),
                         WireName);

}  // namespace
}  // namespace sdk::test
