// A run that fails after it created a task or started a run names them by
// id on its fatal line, so that nobody creates or runs them a second time;
// a refusal started nothing and names nothing. A thread the system refuses
// does not fail a run it would have to follow: the display reads between
// its frames instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/core/http.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using kvtest::SimState;
using Args = std::vector<std::string>;

constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";

// Sends every call on to the simulated server, but the one whose method and
// path start as `lost` (its `nth` such call) is answered by the server and
// then runs out of memory, as a client that cannot hold the answer does:
// the server did the work, the client cannot know its outcome.
class LostAnswerClient final : public sdk::HttpClient {
 public:
  LostAnswerClient(std::shared_ptr<sdk::HttpClient> server, std::string lost, int nth)
      : server_(std::move(server)), lost_(std::move(lost)), nth_(nth) {}

  sdk::Expected<sdk::HttpResponse> Do(const sdk::HttpRequest& request) override {
    auto answer = server_->Do(request);
    const std::string path = request.URL.substr(request.URL.find("/api/v2/"));
    if ((request.Method + " " + path).starts_with(lost_) && --nth_ == 0) throw std::bad_alloc();
    return answer;
  }

 private:
  std::shared_ptr<sdk::HttpClient> server_;
  std::string lost_;
  int nth_;
};

class StartedWork : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("tok", "ann");
    server_.AddContainer({10, "cont1"});
    server_.AddPool({2, "primary1", "primary", "tape"});
    server_.WithState([](SimState& state) { state.tasks.AddTask({{"id", kTask}, {"name", "n"}, {"created_by", "ann"}}); });
    ASSERT_EQ(server_.Start(), std::nullopt);
    clock_->SetRealPace(1000);
  }

  // kv with `args`; the call `lost` (when not empty) loses its answer.
  test::KvRunResult Kv(const Args& args, const std::string& lost = "", int nth = 1, test::KvTerminal terminal = {},
                       const std::function<void(Seams&)>& adjust = nullptr) {
    Args line{"-C", dir_.path(), "--url", server_.BaseURL(), "--access-token", "tok"};
    line.insert(line.end(), args.begin(), args.end());
    HttpClientMaker make;
    if (!lost.empty()) {
      make = [lost, nth](const sdk::HttpClientSettings& settings) -> std::shared_ptr<sdk::HttpClient> {
        return std::make_shared<LostAnswerClient>(sdk::NewCurlHttpClient(settings), lost, nth);
      };
    }
    return test::RunKvInProcess(line, {{"HOME", dir_.path()}, {"TZ", "UTC"}}, clock_, terminal, make, adjust);
  }

  // The tasks and executions the server holds, as "task <id>" and
  // "execution <id>".
  std::vector<std::string> Held() {
    std::vector<std::string> held;
    server_.WithState([&held](SimState& state) {
      for (const auto& task : state.tasks.tasks) held.push_back("task " + task.Id());
      for (const auto& [id, execution] : state.tasks.executions) held.push_back("execution " + id);
    });
    return held;
  }

  // The one held that was not there before.
  std::string New(const std::vector<std::string>& before, const std::string& kind) {
    std::string found;
    for (const std::string& item : Held()) {
      if (item.starts_with(kind + " ") && std::find(before.begin(), before.end(), item) == before.end()) {
        EXPECT_EQ(found, "") << "two new: " << found << ", " << item;
        found = item.substr(kind.size() + 1);
      }
    }
    return found;
  }

  test::TempDir dir_{"kv-started"};
  kvtest::SimServer server_;
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
};

TEST_F(StartedWork, AFailureAfterTheServerWasChangedNamesWhatChanged) {
  const std::string copy_args = "cp --name NAME cont1/reports kal://primary1/archive";
  // In the expected line, TASK and EXECUTION stand for the ids of the task
  // and execution the run made (for task run, TASK is the given task).
  const struct {
    std::string name;
    Args args;
    std::string lost;  // the call whose answer is lost; "" for none
    std::string knob;  // an operation the server refuses with 404
    test::KvTerminal terminal;
    std::string last_line;
  } cases[] = {
      {"the display's first read of a run",
       {"task", "run", kTask},
       "GET /api/v2/task_executions/",
       "",
       {},
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" execution_id=EXECUTION task_id=TASK"},
      {"the same in JSON mode",
       {"--json", "task", "run", kTask},
       "GET /api/v2/task_executions/",
       "",
       {},
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" execution_id=EXECUTION task_id=TASK"},
      {"the display's read of a copy",
       {"cp", "--name", "NAME", "cont1/reports", "kal://primary1/archive"},
       "GET /api/v2/task_executions/",
       "",
       {},
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" execution_id=EXECUTION task_id=TASK"},
      {"the execution's read without the display",
       {"task", "run", "--progress=false", kTask},
       "GET /api/v2/task_executions/",
       "",
       {},
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" execution_id=EXECUTION task_id=TASK"},
      {"the run's own answer: the task is named, its execution cannot be",
       {"task", "run", "--progress=false", kTask},
       "PUT /api/v2/tasks/",
       "",
       {},
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" task_id=TASK"},
      {"the task creation's answer: the task is named by its name",
       {"cp", "--name", "NAME", "cont1/reports", "kal://primary1/archive"},
       "POST /api/v2/tasks",
       "",
       {},
       "level=fatal msg=\"Can't run KV\" error=\"out of memory\" task_name=NAME"},
      {"a copy's run refused: the task stays and is named",
       {"cp", "--name", "NAME", "cont1/reports", "kal://primary1/archive"},
       "",
       "RunTask",
       {},
       "level=fatal msg=\"Can't run KV\" error=\"RunTask failed as scripted\" task_id=TASK"},
      {"a run refused names nothing",
       {"task", "run", kTask},
       "",
       "RunTask",
       {},
       "level=fatal msg=\"Can't run KV\" error=\"RunTask failed as scripted\""},
      {"the created task cannot be printed",
       {"cp", "--no-run", "--name", "NAME", "cont1/reports", "kal://primary1/archive"},
       "",
       "",
       {.out_error = ENOSPC},
       "level=fatal msg=\"Can't run KV\" error=\"write standard output: No space left on device\" task_id=TASK"},
      {"the deferred run cannot be printed",
       {"task", "run", "--defer", kTask},
       "",
       "",
       {.out_error = ENOSPC},
       "level=fatal msg=\"Can't run KV\" defer_id=DEFER error=\"write standard output: No space left on device\" "
       "task_id=TASK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.WithState([&c](SimState& state) {
      state.tasks.knobs.failures.clear();
      if (!c.knob.empty()) state.tasks.knobs.failures[c.knob] = 404;
    });
    const std::vector<std::string> before = Held();
    const auto r = Kv(c.args, c.lost, 1, c.terminal);
    EXPECT_EQ(r.status, 1);
    std::string expected = c.last_line;
    const std::string task = c.args[0] == "cp" ? New(before, "task") : kTask;
    const std::string execution = New(before, "execution");
    std::string defer;
    server_.WithState([&defer](SimState& state) {
      if (!state.tasks.defers.empty()) defer = state.tasks.defers.rbegin()->first;
    });
    for (const auto& [word, id] : {std::pair{"TASK", task}, {"EXECUTION", execution}, {"DEFER", defer}}) {
      if (auto at = expected.find(word); at != std::string::npos) {
        EXPECT_FALSE(id.empty()) << word;
        expected.replace(at, std::string(word).size(), id);
      }
    }
    EXPECT_EQ(test::LastLine(r.err), expected) << r.err;
  }
}

TEST_F(StartedWork, AThreadTheSystemRefusesLeavesTheDisplayReadingBetweenItsFrames) {
  int refused = 0;
  const auto refuse = [&refused](Seams& seams) {
    seams.start_thread = [&refused](std::function<void()>) -> std::thread {
      ++refused;
      throw std::system_error(EAGAIN, std::generic_category());
    };
  };
  const std::string warning =
      "level=warning msg=\"The live display reads the server between its frames, not on a thread of its own\" "
      "error=\"the system refused a new thread (Resource temporarily unavailable): a limit on processes or memory "
      "is reached\"\n";
  const struct {
    Args args;
    std::string out;  // what standard output holds
    int threads;      // the threads asked for
  } cases[] = {
      {{"task", "run", "--processed-nodes", "all", kTask}, "      Status: done\n", 2},
      {{"--json", "task", "run", kTask}, " \"progress\": 32,\n", 1},
      {{"cp", "cont1/reports", "kal://primary1/archive"}, "      Status: done\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    refused = 0;
    const auto r = Kv(c.args, "", 1, {}, refuse);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(refused, c.threads);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    // Told once, before the display wrote anything.
    EXPECT_TRUE(r.err.ends_with(warning)) << r.err;
    EXPECT_EQ(r.err.find("level=warning"), r.err.rfind("level=warning")) << r.err;
  }
}

}  // namespace
}  // namespace kv
