#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/core/http.h"
#include "tests/fake/raw_server.h"

namespace sdk {
namespace {

TEST(CurlHttpClientThreadsTest, ManyThreadsShareOneClient) {
  constexpr int kThreads = 8;
  constexpr int kRequestsPerThread = 100;
  kvtest::RawServer server;
  ASSERT_TRUE(server.Start());
  HttpClientSettings settings;
  settings.proxy_from_environment = false;
  auto client = NewCurlHttpClient(settings);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsPerThread; ++i) {
        HttpRequest req;
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        req.Method = i % 4 == 0 ? "POST" : "GET";
        req.URL = server.BaseURL() + "/poll/" + id;
        if (req.Method == "POST") req.Body = "body " + id;
        req.Header.Add("X-Request", id);
        req.Ctx = Context::Background();
        auto resp = client->Do(req);
        if (!resp || resp->StatusCode != 200) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), static_cast<size_t>(kThreads * kRequestsPerThread));
  std::set<std::string> seen;
  for (const auto& req : requests) {
    const std::string id = req.target.substr(req.target.rfind('/') + 1);
    EXPECT_EQ(req.Header("X-Request"), id);
    if (req.method == "POST") {
      EXPECT_EQ(req.body, "body " + id);
    }
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), requests.size());
  // Connections are reused: never more than one per thread at a time, and
  // one more for a POST after its thread's connection was idle too long
  // for it (which only a thread held up between two calls makes).
  const int posts = kThreads * ((kRequestsPerThread + 3) / 4);
  EXPECT_LE(server.Connections(), kThreads + posts);
}

}  // namespace
}  // namespace sdk
