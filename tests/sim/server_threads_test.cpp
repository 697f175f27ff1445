// The simulated server under concurrent clients: every request is answered
// and journaled once while tests read and change its state.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/fake/sim_server.h"

namespace kvtest {
namespace {

TEST(SimServerThreadsTest, ConcurrentClientsAreEachAnsweredAndJournaled) {
  constexpr int kClients = 4;
  constexpr int kRequests = 25;
  SimServer server;
  for (int i = 0; i < kClients; ++i) server.AddToken("token-" + std::to_string(i), "user-" + std::to_string(i));
  ASSERT_EQ(server.Start(), std::nullopt);

  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client client(server.BaseURL());
      std::string expected = "\"username\":\"user-" + std::to_string(i) + "\"";
      for (int n = 0; n < kRequests; ++n) {
        auto res =
            client.Get(std::string(SimServer::kUsersMePath), {{"Authorization", "Bearer token-" + std::to_string(i)}});
        if (!res || res->status != 200 || res->body.find(expected) == std::string::npos) ++wrong;
      }
    });
  }
  // Meanwhile the test reads the journal and adds credentials.
  for (int n = 0; n < kRequests; ++n) {
    server.AddUser("late-" + std::to_string(n), "pw");
    (void)server.JournalFor(SimServer::kUsersMePath);
  }
  for (auto& client : clients) client.join();

  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(server.Journal().size(), static_cast<size_t>(kClients * kRequests));
}

TEST(SimServerThreadsTest, StopsWhileAClientKeepsItsConnectionOpen) {
  SimServer server;
  ASSERT_EQ(server.Start(), std::nullopt);
  httplib::Client client(server.BaseURL());
  client.set_keep_alive(true);
  const auto answer = client.Get("/");
  ASSERT_TRUE(answer);
  // The server ends a connection after its exchange, so no connection a
  // client keeps can hold Stop for the library's keep-alive time.
  EXPECT_EQ(answer->get_header_value("Connection"), "close");
  server.Stop();
}

}  // namespace
}  // namespace kvtest
