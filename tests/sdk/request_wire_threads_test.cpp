// Many threads calling operations on one client at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sdk/core/operation.h"
#include "tests/fake/raw_server.h"

namespace sdk::internal {
namespace {

// Sends 800 GETs, 100 from each of eight threads, through one const client and one shared context,
// then checks that no call failed and that the server saw each target once. The configuration is
// complete before the first thread starts, and the server's list is read after the joins.
constexpr std::string_view kJson[] = {"application/json"};
const OperationDescriptor kShowPool{
    .service = "PoolsApiService", .name = "ShowPool", .method = "GET", .path = "/pools/{pool_id}", .accepts = kJson};

TEST(RequestWireThreadsTest, EightThreadsShareOneClient) {
  kvtest::RawServer server;
  ASSERT_TRUE(server.Start());
  auto cfg = NewConfiguration();
  cfg->HTTPClient = NewCurlHttpClient({});
  const APIClientBase client(cfg);
  auto ctx = Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", server.BaseURL()}});
  constexpr int kThreads = 8, kCalls = 100;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        OperationArgs a;
        a.ctx = ctx;
        a.path_params = {{"pool_id", std::to_string(t) + "-" + std::to_string(i)}};
        if (RunOperationFor<std::string>(client, kShowPool, std::move(a)).error) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kCalls));
  std::set<std::string> targets;
  for (const auto& r : seen) targets.insert(r.target);
  // Ids such as "3-42" are unique, so equal sizes rule out repeated or mixed-up requests.
  EXPECT_EQ(targets.size(), seen.size());
}

}  // namespace
}  // namespace sdk::internal
