// The simulated server's connections as a client sees them on the wire when
// the server numbers them, ends them after so many requests and closes
// those left idle: over HTTP/1.1 with kept connections (the last answer says
// "Connection: close", then the stream ends) and over HTTP/2 with TLS (a
// GOAWAY names the last stream taken, a stream above it is refused, then
// the connection ends).
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nghttp2/nghttp2.h>

#include "sdk/core/ascii.h"
#include "tests/sim/connections_fixture.h"

namespace kvtest {
namespace {

using std::chrono::steady_clock;

// Short, so that the tests are; every check on it is a lower bound.
constexpr auto kIdle = std::chrono::milliseconds(300);

// One connection to the server over its wire, a request at a time.
struct Peer {
  std::unique_ptr<WireConnection> connection;
  std::optional<Http2WireClient> http2;  // over HTTP/2

  // A GET of the current user: the status of its answer, 0 when none came.
  int Get() {
    if (!http2) {
      if (!connection->Write(Http1Request("GET", "/api/v2/users/me", kAuthorization))) return 0;
      return ReadHttp1Answer(*connection).status;
    }
    const int32_t id = http2->Submit("GET", "/api/v2/users/me", "tok");
    if (!http2->ExchangeUntil([&] { return http2->StreamOf(id).closed; })) return 0;
    return http2->StreamOf(id).status.value_or(0);
  }

  // Reads until the server ends the connection: true once it did, false
  // when a minute passed first (or, over HTTP/1.1, a byte came).
  bool AwaitEnd() {
    if (http2) return http2->AwaitEnd();
    char byte;
    return connection->Read(&byte, 1) == 0 && !connection->TimedOut();
  }
};

class ConnectionLimitsTest : public ConnectionsTest {
 protected:
  // A new connection over the server's wire; none when it failed.
  std::unique_ptr<Peer> Open() {
    auto peer = std::make_unique<Peer>();
    peer->connection = Connect();
    if (!peer->connection) return nullptr;
    if (wire_ == Wire::kHttp2) peer->http2.emplace(*peer->connection);
    return peer;
  }

  // The connection of each request journaled, in order.
  std::vector<int> Connections() const {
    std::vector<int> numbers;
    for (const SimRequest& request : server_->Journal()) numbers.push_back(request.connection);
    return numbers;
  }
};

TEST_F(ConnectionLimitsTest, RequestsCarryTheNumberOfTheirConnectionInAcceptOrder) {
  for (Wire wire : {Wire::kHttp1, Wire::kHttp2}) {
    SCOPED_TRACE(Name(wire));
    Start(wire);
    auto first = Open();
    auto second = Open();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(second->Get(), 200);
    ASSERT_EQ(first->Get(), 200);
    ASSERT_EQ(second->Get(), 200);
    EXPECT_EQ(Connections(), (std::vector<int>{1, 0, 1}));

    // Started again, the server counts on.
    server_->Stop();
    ASSERT_EQ(server_->Start(), std::nullopt);
    auto third = Open();
    ASSERT_TRUE(third);
    ASSERT_EQ(third->Get(), 200);
    EXPECT_EQ(Connections(), (std::vector<int>{1, 0, 1, 2}));
    server_->Stop();
  }
}

TEST_F(ConnectionLimitsTest, ConnectionsNotKeptAreNumberedOnePerRequest) {
  SimServer server;
  server.AddToken("tok", "ann");
  ASSERT_EQ(server.Start(), std::nullopt);
  for (int i = 0; i < 3; ++i) {
    auto connection = WireConnection::Open(server.Port());
    ASSERT_TRUE(connection);
    ASSERT_EQ(Send(*connection, "GET", "/api/v2/users/me").status, 200);
  }
  const auto journal = server.Journal();
  ASSERT_EQ(journal.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(journal[i].connection, i);
}

TEST_F(ConnectionLimitsTest, Http1ConnectionEndsWithItsNthAnswer) {
  for (Wire wire : {Wire::kHttp1, Wire::kHttp1Tls}) {
    SCOPED_TRACE(Name(wire));
    Start(wire, {.requests_per_connection = 3});
    auto connection = Connect();
    ASSERT_TRUE(connection);
    for (int i = 1; i <= 3; ++i) {
      const Http1Answer answer = Send(*connection, "GET", "/api/v2/users/me");
      ASSERT_TRUE(answer.complete) << i << ": " << answer.bytes;
      EXPECT_EQ(answer.status, 200);
      EXPECT_EQ(sdk::ContainsFoldAscii(answer.head, "connection: close"), i == 3) << i << ": " << answer.head;
    }
    char byte;
    EXPECT_EQ(connection->Read(&byte, 1), 0u);
    EXPECT_FALSE(connection->TimedOut());

    auto next = Connect();
    ASSERT_TRUE(next);
    EXPECT_EQ(Send(*next, "GET", "/api/v2/users/me").status, 200);
    EXPECT_EQ(Connections(), (std::vector<int>{0, 0, 0, 1}));
    server_->Stop();
  }
}

TEST_F(ConnectionLimitsTest, Http2GoawayNamesTheNthStreamAndLaterStreamsAreRefused) {
  Start(Wire::kHttp2, {.requests_per_connection = 2});
  auto connection = Connect();
  ASSERT_TRUE(connection);
  Http2WireClient client(*connection);
  const int32_t first = client.Submit("GET", "/api/v2/users/me", "tok");
  ASSERT_TRUE(client.Exchange());
  EXPECT_EQ(client.StreamOf(first).status, 200);
  EXPECT_EQ(client.LastGoaway(), std::nullopt);

  // The second stream's body waits: its request is in progress, so the
  // connection stays open while the third stream comes on it.
  const int32_t second = client.SubmitHeld("POST", "/api/v2/tasks", "tok", R"({"name":"taken"})");
  const int32_t third = client.Submit("POST", "/api/v2/tasks", "tok", R"({"name":"refused"})");
  ASSERT_TRUE(client.ExchangeUntil([&] { return client.LastGoaway() && client.StreamOf(third).reset != 0; }));
  EXPECT_EQ(client.LastGoaway()->last_stream_id, second);
  EXPECT_EQ(client.LastGoaway()->error_code, NGHTTP2_NO_ERROR);
  EXPECT_EQ(client.StreamOf(third).reset, NGHTTP2_REFUSED_STREAM);
  EXPECT_EQ(client.StreamOf(second).status, std::nullopt);  // the GOAWAY came at once

  ASSERT_TRUE(client.Release(second));
  ASSERT_TRUE(client.Exchange());
  EXPECT_EQ(client.StreamOf(second).status, 200);
  EXPECT_EQ(client.StreamOf(third).status, std::nullopt);
  EXPECT_TRUE(client.AwaitEnd());
  EXPECT_EQ(client.FramesOfType(NGHTTP2_GOAWAY), 1);

  // Neither journaled nor acted on.
  const auto journal = server_->Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].body, R"({"name":"taken"})");
  server_->WithState([](SimState& state) {
    std::set<std::string> names;
    for (const auto& task : state.tasks.tasks) names.insert(task.record.value("name", ""));
    EXPECT_EQ(names, (std::set<std::string>{"a", "taken"}));
  });

  auto next = Connect();
  ASSERT_TRUE(next);
  Http2WireClient again(*next);
  const int32_t answered = again.Submit("GET", "/api/v2/users/me", "tok");
  ASSERT_TRUE(again.Exchange());
  EXPECT_EQ(again.StreamOf(answered).status, 200);
  EXPECT_EQ(Connections(), (std::vector<int>{0, 0, 1}));
}

TEST_F(ConnectionLimitsTest, IdleConnectionIsClosedNoSoonerThanItsIdleTime) {
  for (Wire wire : {Wire::kHttp1, Wire::kHttp1Tls, Wire::kHttp2}) {
    for (bool answered : {false, true}) {
      SCOPED_TRACE(std::string(Name(wire)) + (answered ? ", after an answer" : ", from the accept"));
      Start(wire, {.idle_close = kIdle});
      // The server's idle time begins after this, at the accept or at the
      // end of the answer.
      auto start = steady_clock::now();
      auto peer = Open();
      ASSERT_TRUE(peer);
      if (answered) {
        start = steady_clock::now();
        ASSERT_EQ(peer->Get(), 200);
      }
      ASSERT_TRUE(peer->AwaitEnd());
      EXPECT_GE(steady_clock::now() - start, kIdle);
      if (wire == Wire::kHttp2) {
        ASSERT_TRUE(peer->http2->LastGoaway());
        EXPECT_EQ(peer->http2->LastGoaway()->error_code, NGHTTP2_NO_ERROR);
        EXPECT_EQ(peer->http2->LastGoaway()->last_stream_id, answered ? 1 : 0);
      }
      EXPECT_EQ(server_->Journal().size(), answered ? 1u : 0u);
      server_->Stop();
    }
  }
}

TEST_F(ConnectionLimitsTest, ConnectionUsedAgainWithinItsIdleTimeKeepsGoing) {
  for (Wire wire : {Wire::kHttp1, Wire::kHttp2}) {
    SCOPED_TRACE(Name(wire));
    Start(wire, {.idle_close = kIdle});
    auto peer = Open();
    ASSERT_TRUE(peer);
    auto sent = steady_clock::now();
    ASSERT_EQ(peer->Get(), 200);
    // Requests a third of the idle time apart, over more than the idle time
    // in all: each comes before the server has waited that long since the
    // answer before it, which ended after that answer's request was sent.
    // On a machine so busy that a request goes out later, the server may
    // close the connection first, and the next request goes on a new one.
    int opened = 1;
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(kIdle / 3);
      auto sending = steady_clock::now();
      const int status = peer->Get();
      if (steady_clock::now() - sent < kIdle) {
        EXPECT_EQ(status, 200) << "request " << i + 2;
      }
      if (status != 200) {
        peer = Open();
        ASSERT_TRUE(peer);
        ++opened;
        sending = steady_clock::now();
        ASSERT_EQ(peer->Get(), 200);
      }
      sent = sending;
    }
    const std::vector<int> numbers = Connections();
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), static_cast<size_t>(opened));
    server_->Stop();
  }
}

}  // namespace
}  // namespace kvtest
