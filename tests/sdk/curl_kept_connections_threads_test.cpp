// Changing calls from eight threads at once on one client, against a server
// that keeps its connections and one that ends each after three requests,
// over HTTP/1.1 with kept connections and over HTTP/2 with TLS: every call
// reaches the server once and succeeds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/sim_wires.h"

namespace sdk::test {
namespace {

class KeptConnectionsThreads : public ::testing::TestWithParam<Wire> {};

TEST_P(KeptConnectionsThreads, ChangingCallsFromManyThreadsEachReachTheServerOnceAndSucceed) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 20;
  for (const int per_connection : {0, 3}) {
    SCOPED_TRACE(per_connection ? "connections end after 3 requests" : "connections kept");
    kvtest::SimServerOptions options;
    options.requests_per_connection = per_connection;
    SimWire wire(GetParam(), options, kThreads);
    if (wire.NoCertificates()) GTEST_SKIP() << "the openssl command could not make test certificates";
    ASSERT_TRUE(wire.ok());
    auto client = wire.NewClient();
    std::vector<std::vector<std::string>> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i) {
          const std::string tag = std::to_string(t) + "-" + std::to_string(i);
          auto resp = client->Do(wire.Request(i % 4 == 3 ? "GET" : "PUT", t, tag));
          if (!resp) {
            failures[t].push_back(tag + ": " + resp.error().Text());
          } else if (resp->StatusCode != 200) {
            failures[t].push_back(tag + ": status " + std::to_string(resp->StatusCode));
          }
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& failed : failures) EXPECT_EQ(failed, std::vector<std::string>{});
    std::map<std::string, int> received;
    for (const auto& req : wire.server().Journal()) ++received[req.Header("X-Tag").value_or("none")];
    EXPECT_EQ(received.size(), static_cast<size_t>(kThreads * kCalls));
    for (const auto& [tag, times] : received) EXPECT_EQ(times, 1) << tag;
  }
}

INSTANTIATE_TEST_SUITE_P(Wires, KeptConnectionsThreads,
                         ::testing::Values(Wire::kHttp1KeptConnections, Wire::kHttp2OverTls), WireName);

}  // namespace
}  // namespace sdk::test
