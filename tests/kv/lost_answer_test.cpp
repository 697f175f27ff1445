// A server that acts on a request, then loses its answer (the connection
// drops, as a server that restarts or a balancer that resets does), on a
// connection kept from an earlier request: kv sends the request that
// changed the server once, never again, and ends with status 1, saying
// that the server may have carried it out and naming what it may have
// started. Over HTTP/1.1 with kept connections and over HTTP/2 with TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/fake/sim_router.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/kv/kv_wires.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_server.h"

namespace kv {
namespace {

using kvtest::SimState;
using Args = std::vector<std::string>;

constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";

using test::Wire;

class LostAnswer : public ::testing::TestWithParam<Wire> {
 protected:
  void SetUp() override {
    server_ = test::ServerOnWire(GetParam(), certs_, dir_.path());
    if (!server_) GTEST_SKIP() << "the openssl command could not make test certificates";
    server_->WithState(
        [](SimState& state) { state.tasks.AddTask({{"id", kTask}, {"name", "n"}, {"created_by", "ann"}}); });
    ASSERT_EQ(server_->Start(), std::nullopt);
    clock_->SetRealPace(1000);
  }

  test::KvRunResult Kv(const Args& args) {
    Args line{"-C", dir_.path(), "--url", server_->BaseURL(), "--access-token", "tok"};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(line, {{"HOME", dir_.path()}, {"TZ", "UTC"}}, clock_);
  }

  // The requests the server got whose method is `method` and whose path
  // matches `pattern`.
  size_t Received(const std::string& method, const std::string& pattern) const {
    const auto journal = server_->Journal();
    return static_cast<size_t>(std::count_if(journal.begin(), journal.end(), [&](const kvtest::SimRequest& r) {
      return r.method == method && kvtest::SimRouter::Matches(pattern, r.path);
    }));
  }

  // The ids of the tasks the server holds.
  std::vector<std::string> Tasks() {
    std::vector<std::string> ids;
    server_->WithState([&ids](SimState& state) {
      for (const auto& task : state.tasks.tasks) ids.push_back(task.Id());
    });
    return ids;
  }

  test::TestCertificates certs_;
  test::TempDir dir_{"kv-lost-answer"};
  std::unique_ptr<kvtest::SimServer> server_;
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
};

TEST_P(LostAnswer, TheRequestIsSentOnceAndTheFailureNamesWhatItMayHaveStarted) {
  // Each copy makes a task of its own name.
  const auto copy = [](const std::string& name) {
    return Args{"cp", "--name", name, "cont1/reports", "kal://primary1/archive"};
  };
  const struct {
    std::string name;
    Args args;
    std::string method;
    std::string pattern;  // of the request whose answer is lost
    // How the fatal line ends (TASK: the task cp made); empty when kv
    // removed the task it made, which then names nothing.
    std::string named;
  } cases[] = {
      {"cp: the task's creation", copy("first"), "POST", "/api/v2/tasks", "task_name=first"},
      {"cp: its sources", copy("second"), "POST", "/api/v2/tasks/{}/task_sources", ""},
      {"cp: its destination", copy("third"), "POST", "/api/v2/tasks/{}/task_destinations", ""},
      {"cp: its run", copy("fourth"), "PUT", "/api/v2/tasks/{}/action/run", "task_id=TASK"},
      {"task run", {"task", "run", "--progress=false", kTask}, "PUT", "/api/v2/tasks/{}/action/run",
       std::string("task_id=") + kTask},
      {"task run --defer", {"task", "run", "--defer", kTask}, "PUT", "/api/v2/tasks/{}/action/defer_run",
       std::string("task_id=") + kTask},
  };
  size_t removed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = Tasks();
    const size_t sent_before = Received(c.method, c.pattern);
    server_->LoseAnswer(c.method, c.pattern);
    const auto r = Kv(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Received(c.method, c.pattern), sent_before + 1);

    // What the run left on the server: the task cp made, unless it removed
    // it again (the removal's request is then in the journal).
    std::vector<std::string> made;
    for (const std::string& id : Tasks()) {
      if (std::find(before.begin(), before.end(), id) == before.end()) made.push_back(id);
    }
    std::string named = c.named;
    if (const size_t at = named.find("TASK"); at != std::string::npos) {
      ASSERT_EQ(made.size(), 1u);
      named.replace(at, 4, made[0]);
    } else if (c.args[0] == "cp" && named.empty()) {
      EXPECT_EQ(made, std::vector<std::string>{});
      EXPECT_EQ(Received("DELETE", "/api/v2/tasks/{}"), ++removed);
    }
    const std::string last = test::LastLine(r.err);
    const std::string said = "; the request was sent and the server may have carried it out\"";
    EXPECT_TRUE(last.starts_with("level=fatal msg=\"Can't run KV\" error=\"" + c.method + " \\\"" + server_->BaseURL()))
        << last;
    EXPECT_TRUE(last.ends_with(named.empty() ? said : said + " " + named)) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(Wires, LostAnswer, ::testing::Values(Wire::kHttp1KeptConnections, Wire::kHttp2OverTls),
                         test::WireName);

}  // namespace
}  // namespace kv
