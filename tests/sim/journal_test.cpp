// The simulated server's request journal: what it keeps of each request and
// how tests pick requests out of it.
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/fake/sim_server.h"

namespace kvtest {
namespace {

// Sends requests to a running simulated server and compares them with what its journal recorded:
// method, raw path, query, headers, body and order of arrival. The journal is filled by the
// requests themselves, so each test first sends and then reads. The lifecycle test at the end
// needs no fixture, since it starts and stops servers of its own to check which hosts are refused
// and what survives a restart.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(server_.Start(), std::nullopt); }

  SimServer server_;
};

TEST_F(JournalTest, KeepsEachRequestAsSent) {
  httplib::Client client(server_.BaseURL());
  // Sends the target as written; otherwise the client could re-encode the escapes and the checks
  // below would no longer show what the server keeps.
  client.set_url_encode(false);
  auto get = client.Get("/api/v2/users/me?b=2&a=%7C+x", {{"Authorization", "Bearer first"},
                                                         {"X-Trace", "t"},
                                                         {"authorization", "Bearer second"},
                                                         {"Refresh-Token", "r"}});
  ASSERT_TRUE(get);
  // The path stays as sent: escapes are neither decoded nor merged.
  auto post = client.Post("/api/v2/tasks/%2E%2E/a%2Fb", "{\"k\":1}\n", "application/json");
  ASSERT_TRUE(post);
  // Even a request answered with 404 has to appear in the journal, as its second entry.
  EXPECT_EQ(post->status, 404);

  auto journal = server_.Journal();
  ASSERT_EQ(journal.size(), 2u);
  const SimRequest& first = journal[0];
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.path, "/api/v2/users/me");
  EXPECT_EQ(first.query, "b=2&a=%7C+x");
  EXPECT_EQ(first.target, "/api/v2/users/me?b=2&a=%7C+x");
  // Lookup ignores case, and both values come back in sending order although their names were
  // spelled differently.
  EXPECT_EQ(first.HeaderValues("AUTHORIZATION"), (std::vector<std::string>{"Bearer first", "Bearer second"}));
  EXPECT_EQ(first.Header("refresh-token"), "r");
  EXPECT_EQ(first.Header("X-Missing"), std::nullopt);
  EXPECT_EQ(first.Header("REMOTE_ADDR"), std::nullopt);  // the HTTP library's own entries stay out
  EXPECT_TRUE(first.body.empty());

  const SimRequest& second = journal[1];
  EXPECT_EQ(second.method, "POST");
  EXPECT_EQ(second.path, "/api/v2/tasks/%2E%2E/a%2Fb");
  EXPECT_EQ(second.query, "");
  EXPECT_EQ(second.body, "{\"k\":1}\n");
  EXPECT_EQ(second.Header("Content-Type"), "application/json");
  // Equal times are allowed, as both requests may fall within one clock tick.
  EXPECT_LE(first.arrival, second.arrival);
}

TEST_F(JournalTest, FiltersByPathAndPrefixAndClears) {
  httplib::Client client(server_.BaseURL());
  ASSERT_TRUE(client.Get("/api/v2/users/me"));
  ASSERT_TRUE(client.Post("/oauth/device/code", "client_id=c", "application/x-www-form-urlencoded"));
  ASSERT_TRUE(client.Get("/api/v2/users/me?x=1"));
  ASSERT_TRUE(client.Post("/oauth/token", "", "application/x-www-form-urlencoded"));

  // The query does not count in the match, so the plain call and the one with ?x=1 make two.
  EXPECT_EQ(server_.JournalFor(SimServer::kUsersMePath).size(), 2u);
  auto oauth = server_.JournalUnder("/oauth/");
  ASSERT_EQ(oauth.size(), 2u);
  EXPECT_EQ(oauth[0].path, SimServer::kDeviceAuthorizationPath);
  EXPECT_EQ(oauth[1].path, SimServer::kTokenPath);

  server_.ClearJournal();
  EXPECT_TRUE(server_.Journal().empty());
  ASSERT_TRUE(client.Get("/api/v2/users/me"));
  EXPECT_EQ(server_.Journal().size(), 1u);
}

// Port 0 lets the system pick a free port, so the real one has to be read from the server after
// Start.
SimServerOptions Listening(const std::string& host, int port = 0) {
  SimServerOptions options;
  options.host = host;
  options.port = port;
  return options;
}

TEST(SimServerLifecycleTest, StartsOnLoopbackOnlyAndRestarts) {
  for (const char* host : {"0.0.0.0", "192.0.2.1", "localhost", "", "::"}) {
    SCOPED_TRACE(host);
    SimServer server(Listening(host));
    EXPECT_NE(server.Start(), std::nullopt);
  }

  SimServer server(Listening("127.0.0.2"));
  server.AddToken("kept", "u");
  ASSERT_EQ(server.Start(), std::nullopt);
  EXPECT_NE(server.Start(), std::nullopt);  // already running
  EXPECT_EQ(server.BaseURL(), "http://127.0.0.2:" + std::to_string(server.Port()));
  server.Stop();
  server.Stop();

  // A second start keeps state and journal; a taken port is refused.
  ASSERT_EQ(server.Start(), std::nullopt);
  // The port is read after the restart, because a server with port 0 may get another one each time
  // it starts.
  SimServer rival(Listening("127.0.0.2", server.Port()));
  EXPECT_NE(rival.Start(), std::nullopt);
  httplib::Client client(server.BaseURL());
  auto res = client.Get("/api/v2/users/me", {{"Authorization", "Bearer kept"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

}  // namespace
}  // namespace kvtest
