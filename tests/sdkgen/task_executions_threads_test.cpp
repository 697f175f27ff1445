// The two requests the live progress display re-executes, run from two
// threads at once on one client: every exchange completes and reads its own
// answer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sdk/api_client.h"
#include "tests/fake/raw_server.h"

namespace sdk {
namespace {

// Rounds for each of the two threads, so the server sees twice this number of requests.
constexpr int kRounds = 200;

TEST(TaskExecutionsThreads, ShowAndProcessedNodesSharingOneClient) {
  kvtest::RawServer server;
  ASSERT_TRUE(server.Start());
  // One answer that reads as either result: each ignores the other's keys.
  const std::string answer = kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}},
                                            R"({"count":1,"id":"e1","progress":4,"task_nodes":[{"id":"n1"}]})");
  // One answer for each exchange, 400 in all, queued before the threads start. They are identical,
  // so it does not matter which thread's request takes which.
  for (int i = 0; i < 2 * kRounds; ++i) server.Enqueue(answer);

  auto cfg = NewConfiguration();
  cfg->HTTPClient = NewCurlHttpClient({});
  auto client = NewAPIClient(cfg);
  const Context ctx =
      Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", server.BaseURL()}});
  // Each thread repeats one const request object, so Execute must leave it fit to run again; the
  // client beneath both is shared.
  const ApiShowTaskExecutionRequest show = client->TaskExecutionsApi.ShowTaskExecution(ctx, "e1");
  const ApiIndexProcessedNodesByTaskExecutionRequest nodes =
      client->TaskExecutionsApi.IndexProcessedNodesByTaskExecution(ctx, "e1").Status("!><pending");

  // Each counter is written by one thread and read after the joins, so neither needs a lock or an
  // atomic.
  int showFailures = 0;
  int nodesFailures = 0;
  std::thread showing([&] {
    for (int i = 0; i < kRounds; ++i) {
      ExecuteResult<TaskExecution> out = show.Execute();
      if (out.error || out.result.GetProgress() != 4) ++showFailures;
    }
  });
  std::thread listing([&] {
    for (int i = 0; i < kRounds; ++i) {
      ExecuteResult<TaskNodesCollection> out = nodes.Execute();
      if (out.error || out.result.GetTaskNodes().size() != 1) ++nodesFailures;
    }
  });
  showing.join();
  listing.join();

  EXPECT_EQ(showFailures, 0);
  EXPECT_EQ(nodesFailures, 0);
  const std::vector<kvtest::CapturedRequest> seen = server.Requests();
  // The total alone could hide a request sent to a wrong target, so the two targets are counted
  // separately below, 200 each.
  ASSERT_EQ(seen.size(), static_cast<size_t>(2 * kRounds));
  int shows = 0;
  int lists = 0;
  for (const kvtest::CapturedRequest& r : seen) {
    if (r.target == "/api/v2/task_executions/e1") ++shows;
    // The status "!><pending" arrives with its three signs escaped as %21, %3E and %3C.
    if (r.target == "/api/v2/task_executions/e1/processed_nodes?status=%21%3E%3Cpending") ++lists;
  }
  EXPECT_EQ(shows, kRounds);
  EXPECT_EQ(lists, kRounds);
}

}  // namespace
}  // namespace sdk
