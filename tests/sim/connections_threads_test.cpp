// The simulated server's connections as a client sees them on the wire:
// HTTP/1.1 connections kept between requests, HTTP/2 over TLS with several
// streams on a connection, answers lost after the server acted on their
// requests (the connection ends without a byte of the answer), and a stop
// that ends the connections waiting for a request at once and lets an
// answer under way go out.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nghttp2/nghttp2.h>

#include "sdk/core/ascii.h"
#include "tests/sim/connections_fixture.h"

namespace kvtest {
namespace {

// Far longer than any stop takes, far shorter than the minute a kept
// connection may wait for its next request: only a guard.
constexpr auto kStopGuard = std::chrono::seconds(30);

TEST_F(ConnectionsTest, KeptHttp1ConnectionAnswersEachRequest) {
  Start(Wire::kHttp1);
  auto connection = Connect();
  ASSERT_TRUE(connection);
  for (const std::string target : {"/api/v2/users/me", "/api/v2/tasks?all=true", "/api/v2/users/me"}) {
    const Http1Answer answer = Send(*connection, "GET", target);
    ASSERT_TRUE(answer.complete) << target << ": " << answer.bytes;
    EXPECT_EQ(answer.status, 200) << target;
    EXPECT_FALSE(sdk::ContainsFoldAscii(answer.head, "connection: close")) << answer.head;
  }
  const auto journal = server_->Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[1].target, "/api/v2/tasks?all=true");
}

TEST_F(ConnectionsTest, LostHttp1AnswerEndsItsKeptConnectionAfterTheRouteActed) {
  for (Wire wire : {Wire::kHttp1, Wire::kHttp1Tls}) {
    SCOPED_TRACE(Name(wire));
    Start(wire);
    server_->LoseAnswer("PUT", "/api/v2/tasks/{}/action/run");
    auto connection = Connect();
    ASSERT_TRUE(connection);
    // An answer first, so that the request whose answer is lost comes on a
    // kept connection, as on one a client takes again from its pool.
    ASSERT_EQ(Send(*connection, "GET", "/api/v2/users/me").status, 200);

    const Http1Answer lost = Send(*connection, "PUT", kRunPath, "null");
    EXPECT_EQ(lost.bytes, "");
    ASSERT_EQ(server_->Journal().size(), 2u);
    EXPECT_EQ(server_->Journal().back().target, kRunPath);
    EXPECT_EQ(Executions(), 1u);

    // Taken once: the next run is answered.
    auto again = Connect();
    ASSERT_TRUE(again);
    const Http1Answer answered = Send(*again, "PUT", kRunPath, "null");
    EXPECT_EQ(answered.status, 200) << answered.bytes;
    EXPECT_EQ(Executions(), 2u);
    server_->Stop();
  }
}

TEST_F(ConnectionsTest, LostInjectedAnswerLeavesTheStateAsItWas) {
  // Without keep_alive too: the one request of the connection.
  SimServer server;
  server.AddToken("tok", "ann");
  ASSERT_EQ(server.Start(), std::nullopt);
  server.FailNext("POST", "/api/v2/tasks", 503, R"({"error":"busy"})");
  server.LoseAnswer("POST", "/api/v2/tasks");
  auto connection = WireConnection::Open(server.Port());
  ASSERT_TRUE(connection);
  EXPECT_EQ(Send(*connection, "POST", "/api/v2/tasks", R"({"name":"x"})").bytes, "");
  server.WithState([](SimState& state) { EXPECT_TRUE(state.tasks.tasks.empty()); });

  auto again = WireConnection::Open(server.Port());
  ASSERT_TRUE(again);
  EXPECT_EQ(Send(*again, "POST", "/api/v2/tasks", R"({"name":"x"})").status, 200);
  EXPECT_EQ(server.Journal().size(), 2u);
}

TEST_F(ConnectionsTest, Http2AnswersSeveralStreamsOnOneConnection) {
  Start(Wire::kHttp2);
  auto connection = Connect();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->Protocol(), "h2");
  Http2WireClient client(*connection);
  // Both requests are sent before either answer is read.
  const int32_t me = client.Submit("GET", "/api/v2/users/me", "tok");
  const int32_t created = client.Submit("POST", "/api/v2/tasks", "tok", R"({"name":"over h2"})");
  ASSERT_TRUE(client.Exchange());
  EXPECT_EQ(client.StreamOf(me).status, 200);
  EXPECT_NE(client.StreamOf(me).body.find("\"username\":\"ann\""), std::string::npos) << client.StreamOf(me).body;
  EXPECT_EQ(client.StreamOf(created).status, 200);
  EXPECT_NE(client.StreamOf(created).body.find("over h2"), std::string::npos) << client.StreamOf(created).body;

  const int32_t listed = client.Submit("GET", "/api/v2/tasks?all=true", "tok");
  ASSERT_TRUE(client.Exchange());
  EXPECT_EQ(listed, 5);
  EXPECT_NE(client.StreamOf(listed).body.find("over h2"), std::string::npos);

  const auto journal = server_->Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[1].method, "POST");
  EXPECT_EQ(journal[1].path, "/api/v2/tasks");
  EXPECT_EQ(journal[1].body, R"({"name":"over h2"})");
  EXPECT_EQ(journal[1].Header("Authorization"), "Bearer tok");
  EXPECT_EQ(journal[1].Header("Host"), "127.0.0.1");
  EXPECT_EQ(journal[2].query, "all=true");
}

TEST_F(ConnectionsTest, Http2IsServedOverTlsToClientsThatOfferIt) {
  SimServerOptions plain;
  plain.http2 = true;
  SimServer refused(plain);
  auto error = refused.Start();
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->Text().find("TLS"), std::string::npos) << error->Text();

  Start(Wire::kHttp2);
  EXPECT_EQ(Connect({"http/1.1"}), nullptr);
  // A client that offers no protocol gets through the handshake, and then
  // the end of the connection.
  auto silent = WireConnection::Open(server_->Port(), WireConnection::Tls{cert_file_, {}});
  ASSERT_TRUE(silent);
  char byte;
  EXPECT_EQ(silent->Read(&byte, 1), 0u);
  EXPECT_TRUE(server_->Journal().empty());
}

TEST_F(ConnectionsTest, LostHttp2AnswerDropsTheConnectionWithoutAFrameForItsStream) {
  Start(Wire::kHttp2);
  server_->LoseAnswer("PUT", "/api/v2/tasks/{}/action/run");
  auto connection = Connect();
  ASSERT_TRUE(connection);
  Http2WireClient client(*connection);
  const int32_t first = client.Submit("GET", "/api/v2/users/me", "tok");
  ASSERT_TRUE(client.Exchange());
  ASSERT_EQ(client.StreamOf(first).status, 200);

  const int32_t run = client.Submit("PUT", kRunPath, "tok", "null");
  EXPECT_FALSE(client.Exchange());  // the connection ended first
  EXPECT_EQ(client.StreamOf(run).status, std::nullopt);
  EXPECT_EQ(client.StreamOf(run).body, "");
  EXPECT_EQ(client.FramesOfType(NGHTTP2_RST_STREAM), 0);
  EXPECT_EQ(client.FramesOfType(NGHTTP2_GOAWAY), 0);
  EXPECT_EQ(server_->Journal().back().target, kRunPath);
  EXPECT_EQ(Executions(), 1u);

  auto again = Connect();
  ASSERT_TRUE(again);
  Http2WireClient next(*again);
  const int32_t answered = next.Submit("PUT", kRunPath, "tok", "null");
  ASSERT_TRUE(next.Exchange());
  EXPECT_EQ(next.StreamOf(answered).status, 200);
}

TEST_F(ConnectionsTest, StopEndsTheConnectionsWaitingForARequestAtOnce) {
  for (Wire wire : {Wire::kHttp1, Wire::kHttp1Tls, Wire::kHttp2}) {
    SCOPED_TRACE(Name(wire));
    Start(wire);
    auto connection = Connect();
    ASSERT_TRUE(connection);
    // An answer first: the server has taken the connection, which now waits
    // for its next request.
    std::optional<Http2WireClient> client;
    if (wire == Wire::kHttp2) {
      client.emplace(*connection);
      const int32_t id = client->Submit("GET", "/api/v2/users/me", "tok");
      ASSERT_TRUE(client->Exchange());
      ASSERT_EQ(client->StreamOf(id).status, 200);
    } else {
      ASSERT_EQ(Send(*connection, "GET", "/api/v2/users/me").status, 200);
    }

    const auto start = std::chrono::steady_clock::now();
    server_->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kStopGuard);
    char byte;
    EXPECT_EQ(connection->Read(&byte, 1), 0u);
  }
}

TEST_F(ConnectionsTest, StopLetsTheAnswerUnderWayGoOut) {
  for (Wire wire : {Wire::kHttp1, Wire::kHttp2}) {
    SCOPED_TRACE(Name(wire));
    // Each answer is held a second after its request is journaled: the stop
    // comes meanwhile (or, on a machine slow enough, after the answer went
    // out, which the client then reads all the same).
    Start(wire, {.answer_delay = std::chrono::seconds(1)});
    auto connection = Connect();
    ASSERT_TRUE(connection);
    std::optional<Http2WireClient> client;
    int32_t id = 0;
    if (wire == Wire::kHttp2) {
      client.emplace(*connection);
      id = client->Submit("GET", "/api/v2/users/me", "tok");
      ASSERT_TRUE(client->Send());
    } else {
      ASSERT_TRUE(connection->Write(Http1Request("GET", "/api/v2/users/me", kAuthorization)));
    }
    const auto guard = std::chrono::steady_clock::now() + kStopGuard;
    while (server_->Journal().empty() && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
    ASSERT_EQ(server_->Journal().size(), 1u);

    server_->Stop();
    if (wire == Wire::kHttp2) {
      ASSERT_TRUE(client->Exchange());
      EXPECT_EQ(client->StreamOf(id).status, 200);
    } else {
      const Http1Answer answer = ReadHttp1Answer(*connection);
      EXPECT_TRUE(answer.complete) << answer.bytes;
      EXPECT_EQ(answer.status, 200);
    }
  }
}

}  // namespace
}  // namespace kvtest
