// Following an execution with the option progress, in process with a clock
// that never waits: reads until a final status bit, then the execution is
// printed; a server that keeps failing is given up once the reads still
// fail a few minutes on.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "sdk/core/http.h"

#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using std::chrono::milliseconds;
using kvtest::SimState;

constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";

class TaskRunProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("tok", "ann");
    server_.WithState([](SimState& state) { state.tasks.AddTask({{"id", kTask}, {"name", "n"}, {"created_by", "ann"}}); });
    ASSERT_EQ(server_.Start(), std::nullopt);
  }

  test::KvRunResult Kv(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", dir_.path(), "--url", server_.BaseURL(), "--access-token", "tok"});
    return test::RunKvInProcess(args, {{"HOME", dir_.path()}}, clock_);
  }

  size_t ExecutionReads() const {
    size_t reads = 0;
    for (const auto& request : server_.Journal()) {
      reads += request.path.starts_with("/api/v2/task_executions/") && !request.path.ends_with("/processed_nodes");
    }
    return reads;
  }

  test::TempDir dir_{"kv-progress"};
  kvtest::SimServer server_;
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
};

TEST_F(TaskRunProgress, ReadsOnceASecondUntilFinalThenPrints) {
  // calculating, in progress, done: final at the third read, then printed.
  const auto r = Kv({"task", "run", kTask});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ExecutionReads(), 4u);  // three followed, the final one printed
  EXPECT_NE(r.out.find("      Status: done\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("        Size: 3.00 kB / 3.00 kB\n"), std::string::npos) << r.out;
}

TEST_F(TaskRunProgress, JsonModePrintsOnlyTheFinalExecution) {
  const auto r = Kv({"--json", "task", "run", kTask});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("{\n \"bandwidth\": 1500,\n")) << r.out;
  EXPECT_NE(r.out.find(" \"progress\": 32,\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("}\n\n")) << r.out;
}

TEST_F(TaskRunProgress, StatusFollowsOnlyWithProgress) {
  std::string execution;
  server_.WithState([&execution](SimState& state) {
    execution = state.tasks.AddExecution(kTask, {{.progress = 0x4}, {.progress = 0x100}});
  });
  const auto plain = Kv({"task", "status", execution});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(clock_->Sleeps().empty());
  EXPECT_NE(plain.out.find("Status: in progress"), std::string::npos) << plain.out;

  // A stopped execution is final too; the command still ends with status 0.
  const auto followed = Kv({"task", "status", "--progress", execution});
  ASSERT_EQ(followed.status, 0) << followed.err;
  EXPECT_FALSE(clock_->Sleeps().empty());
  EXPECT_NE(followed.out.find("Status: stopped_by_user"), std::string::npos) << followed.out;
}

TEST_F(TaskRunProgress, GivesUpWhenTheReadsStillFailAfterTheBound) {
  server_.WithState([](SimState& state) { state.tasks.knobs.failures["ShowTaskExecution"] = 503; });
  // The reads run on their own threads: the clock moves at a pace they can
  // follow.
  clock_->SetRealPace(1000);
  const auto r = Kv({"task", "run", kTask});
  EXPECT_EQ(r.status, 1);
  EXPECT_GE(ExecutionReads(), 3u);
  EXPECT_GE(clock_->Elapsed(), std::chrono::minutes(3));
  EXPECT_LE(clock_->Elapsed(), std::chrono::minutes(3) + std::chrono::seconds(1));
  // Only a 404 answer of this operation carries the server's message record.
  // The failure names the run it leaves going.
  std::string execution;
  server_.WithState([&execution](SimState& state) { execution = state.tasks.executions.begin()->first; });
  EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"503 Service Unavailable\" execution_id=" +
                              execution + " task_id=" + kTask + "\n"))
      << r.err;
  // Standard output is no terminal: the warning is written once.
  EXPECT_TRUE(r.out.starts_with("Can't read the execution: 503 Service Unavailable; no good read in ")) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

TEST_F(TaskRunProgress, AnOutputThatFailsEndsTheDisplayAtOnce) {
  clock_->SetRealPace(1000);
  const struct {
    int error;
    std::string err;  // what ends standard error
  } cases[] = {
      {ENOSPC, "level=fatal msg=\"Can't run KV\" error=\"write standard output: No space left on device\"\n"},
      {EPIPE, ""},  // a reader that went away: quietly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // An execution that runs for ten minutes.
    std::string execution;
    server_.WithState([&execution](SimState& state) {
      std::vector<kvtest::SimExecutionStep> steps(600, {.progress = 0x10, .size_todo = 600});
      for (size_t i = 0; i < steps.size(); ++i) steps[i].size_done = static_cast<int64_t>(i);
      steps.push_back({.progress = 0x20, .size_todo = 600, .size_done = 600});
      execution = state.tasks.AddExecution(kTask, std::move(steps));
    });
    const size_t reads_before = ExecutionReads();
    const auto started = clock_->Elapsed();
    const auto r =
        test::RunKvInProcess({"-C", dir_.path(), "--url", server_.BaseURL(), "--access-token", "tok", "task", "status",
                              "--progress", execution},
                             {{"HOME", dir_.path()}}, clock_, {.out = true, .out_error = c.error});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err.find("level=fatal"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("Can't run KV"), r.err.rfind("Can't run KV")) << r.err;  // one message at most
    EXPECT_LE(clock_->Elapsed() - started, std::chrono::seconds(2));
    EXPECT_LE(ExecutionReads() - reads_before, 1u);
  }
}

TEST_F(TaskRunProgress, ANodeListingThatAlwaysFailsFailsTheRun) {
  // The execution ends, its node listing is answered 500 every time: the
  // run does not end with status 0 as if it had shown the nodes.
  std::string execution;
  server_.WithState([&execution](SimState& state) {
    execution = state.tasks.AddExecution(kTask, {{.progress = 0x20, .size_todo = 10, .size_done = 10}},
                                         {{{"id", "n1"}, {"destination_path", "/b/one"}, {"status", "copied"}}});
    state.tasks.knobs.failures["IndexProcessedNodesByTaskExecution"] = 500;
  });
  clock_->SetRealPace(1000);
  const auto r = Kv({"task", "status", "--progress", "--processed-nodes", "all", execution});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"Can't read the processed nodes: 500 Internal "
                      "Server Error\"\n"))
      << r.err;
  EXPECT_NE(r.out.find("Can't read the processed nodes: 500 Internal Server Error; no good read in "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("      Status: done"), std::string::npos) << r.out;
  EXPECT_GE(clock_->Elapsed(), std::chrono::minutes(3));
}

// Every call goes to the simulated server but the live display's: its
// execution's second read finds no memory (once a node listing is under
// way), and each node listing holds its call until the call is cancelled,
// as a server that answers nothing would.
class HeldListingClient final : public sdk::HttpClient {
 public:
  explicit HeldListingClient(std::shared_ptr<sdk::HttpClient> server) : server_(std::move(server)) {}

  sdk::Expected<sdk::HttpResponse> Do(const sdk::HttpRequest& request) override {
    const bool listing = request.URL.find("/processed_nodes") != std::string::npos;
    if (listing) {
      Note([this] { ++listings_; });
      // Past a minute it gives up, not cancelled: a run that waited for it
      // fails instead of hanging the test.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!request.Ctx.Done() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      Note([this, &request] { cancelled_ += request.Ctx.Done(); });
      return sdk::Unexpected(sdk::Error("cancelled"));
    }
    if (request.URL.find("/task_executions/") != std::string::npos && ++execution_reads_ == 2) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return listings_ > 0; });
      throw std::bad_alloc();
    }
    return server_->Do(request);
  }

  int Listings() const {
    std::lock_guard lock(mutex_);
    return listings_;
  }
  int Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  template <class F>
  void Note(F change) {
    std::lock_guard lock(mutex_);
    change();
    changed_.notify_all();
  }

  std::shared_ptr<sdk::HttpClient> server_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> execution_reads_{0};
  int listings_ = 0;
  int cancelled_ = 0;
};

TEST_F(TaskRunProgress, MemoryRunningOutInTheDisplayEndsTheRunAtOnce) {
  // A paused execution: never final. The run ends as any run that runs out
  // of memory, without waiting for the listing that holds its call.
  std::string execution;
  server_.WithState([&execution](SimState& state) {
    execution = state.tasks.AddExecution(kTask, {{.progress = 0x10 | 0x40, .size_todo = 10, .size_done = 1}},
                                         {{{"id", "n1"}, {"destination_path", "/b/one"}, {"status", "progress"}}});
  });
  clock_->SetRealPace(1000);
  std::shared_ptr<HeldListingClient> client;
  const auto r =
      test::RunKvInProcess({"-C", dir_.path(), "--url", server_.BaseURL(), "--access-token", "tok", "task", "status",
                            "--progress", "--processed-nodes", "all", execution},
                           {{"HOME", dir_.path()}}, clock_, {},
                           [&client](const sdk::HttpClientSettings& settings) -> std::shared_ptr<sdk::HttpClient> {
                             client = std::make_shared<HeldListingClient>(sdk::NewCurlHttpClient(settings));
                             return client;
                           });
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"out of memory\"\n")) << r.err;
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Listings(), 1);
  EXPECT_EQ(client->Cancelled(), 1);
  // The display's last text ends its lines.
  EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
}

}  // namespace
}  // namespace kv
