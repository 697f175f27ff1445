// The simulated server's tasks area: credentials per operation, runs and
// deferred runs, executions that advance, node filters, scripted failures
// and answers without ids, and the journal file; the times of executions and
// the nodes a run goes through, on the demo tasks.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/fake/sim_demo.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/fake/sim_time.h"
#include "tests/support/fake_clock.h"

namespace kvtest {
namespace {

// Drives the tasks area over HTTP and reads back how executions move on. The first fixture uses
// two bare tasks of different users to check credentials, listings, error records and node
// filters, and changes server behaviour through WithState. The second uses the demo tasks and a
// fake clock, so that ids, finish times and node times can be compared exactly. Reading an
// execution moves it to its next step, so the number and order of reads matter throughout.
constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";
// Differs from kTask only in its last character and belongs to another user, so it shows up only
// in listings of all tasks.
constexpr const char* kOtherUsersTask = "65a1b2c3d4e5f60718293a4f";

class SimTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("tok", "ann");
    // Seeding happens before Start, so no request can see a half-filled state.
    server_.WithState([](SimState& state) {
      state.tasks.AddTask({{"id", kTask}, {"name", "a"}, {"created_by", "ann"}});
      state.tasks.AddTask({{"id", kOtherUsersTask}, {"name", "b"}, {"created_by", "bob"}});
    });
    ASSERT_EQ(server_.Start(), std::nullopt);
    // Built after Start, because the base URL carries the port the server listens on.
    client_ = std::make_unique<httplib::Client>(server_.BaseURL());
  }

  httplib::Result Get(const std::string& path, bool signed_in = true) {
    httplib::Headers headers;
    // Signed out means no Authorization header at all, not a wrong token.
    if (signed_in) headers.emplace("Authorization", "Bearer tok");
    return client_->Get("/api/v2" + path, headers);
  }
  httplib::Result Put(const std::string& path, const std::string& body, bool signed_in = true) {
    httplib::Headers headers;
    if (signed_in) headers.emplace("Authorization", "Bearer tok");
    return client_->Put("/api/v2" + path, headers, body, "application/json");
  }
  // Needs a request that got an answer, since it reads the body straight away; a body that is not
  // JSON throws and fails the test.
  static nlohmann::json Json(const httplib::Result& result) { return nlohmann::json::parse(result->body); }

  SimServer server_;
  // Declared after server_, so the client is destroyed, and its connection closed, before the
  // server.
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(SimTasksTest, OperationsWithTheApiKeyNeedCredentials) {
  for (const std::string& path : {std::string("/tasks"), std::string("/tasks/") + kTask,
                                 std::string("/tasks/") + kTask + "/task_executions"}) {
    auto result = Get(path, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401) << path;
    EXPECT_TRUE(Json(result).contains("error")) << path;
  }
  // The same call with a token succeeds in later tests, so the 401 can only come from the missing
  // credentials.
  auto run = Put(std::string("/tasks/") + kTask + "/action/run", "null", false);
  EXPECT_EQ(run->status, 401);
}

TEST_F(SimTasksTest, ListsOwnTasksUnlessAllIsTrue) {
  auto own = Json(Get("/tasks?all=false"));
  // Ownership is the match between created_by and the user of the token: one of the two seeded
  // tasks.
  ASSERT_EQ(own["tasks"].size(), 1u);
  EXPECT_EQ(own["tasks"][0]["id"], kTask);
  EXPECT_EQ(Json(Get("/tasks?all=true"))["tasks"].size(), 2u);
}

TEST_F(SimTasksTest, RunAdvancesItsExecutionOnEachRead) {
  auto run = Put(std::string("/tasks/") + kTask + "/action/run", "null");
  ASSERT_EQ(run->status, 200) << run->body;
  const std::string id = Json(run)["execution_id"];
  EXPECT_EQ(id.size(), 24u);

  // Executions are read without credentials; each read shows the next step.
  std::vector<int> seen;
  // The run has three steps; the fourth read shows that the last one stays.
  for (int i = 0; i < 4; ++i) {
    auto read = Get("/task_executions/" + id, false);
    ASSERT_EQ(read->status, 200);
    auto record = Json(read);
    seen.push_back(record["progress"]);
    EXPECT_EQ(record["task"]["id"], kTask);
    // The mask picks out the progress values that count as ended: 0x1 and 0x4 share no bit with
    // 0x1A0, but 0x20 does. So finished_at must be missing from the first two reads and present in
    // the last two.
    EXPECT_EQ(record.contains("finished_at"), (seen.back() & 0x1A0) != 0);
  }
  EXPECT_EQ(seen, (std::vector<int>{0x1, 0x4, 0x20, 0x20}));

  // The task shows it as its last execution; a listing does not advance it.
  auto task = Json(Get(std::string("/tasks/") + kTask));
  EXPECT_EQ(task["last_execution"]["id"], id);
  auto executions = Json(Get(std::string("/tasks/") + kTask + "/task_executions"));
  ASSERT_EQ(executions["task_executions"].size(), 1u);
  EXPECT_EQ(executions["task_executions"][0]["progress"], 0x20);
}

TEST_F(SimTasksTest, DeferredRunRunsOnceByItsDeferId) {
  auto defer = Put(std::string("/tasks/") + kTask + "/action/defer_run", "{\"k\":\"v\"}");
  ASSERT_EQ(defer->status, 200);
  const std::string defer_id = Json(defer)["defer_id"];
  // The defer id alone selects the run: a dash stands where the task id would be, and no
  // credentials are sent, although creating the deferred run needed them.
  auto run = Put("/tasks/-/action/run_defer?defer_id=" + defer_id, "", false);
  ASSERT_EQ(run->status, 200) << run->body;
  EXPECT_TRUE(Json(run).contains("execution_id"));
  // The first call used up the id, so repeating it must not start a second run.
  auto again = Put("/tasks/-/action/run_defer?defer_id=" + defer_id, "", false);
  EXPECT_EQ(again->status, 404);
  EXPECT_EQ(Json(again)["detail"], "Deferred run not found");
}

TEST_F(SimTasksTest, ErrorRecordsByOperation) {
  auto show = Get("/tasks/nope");
  EXPECT_EQ(show->status, 404);
  // Error records come in two shapes: reads put their text in a messages array, while running a
  // task answers with a detail string. A client has to handle both.
  EXPECT_EQ(Json(show)["messages"][0], "Task not found");
  auto run = Put("/tasks/nope/action/run", "null");
  EXPECT_EQ(run->status, 404);
  EXPECT_EQ(Json(run)["detail"], "Task not found");
  auto execution = Get("/task_executions/nope");
  EXPECT_EQ(Json(execution)["messages"][0], "Task execution not found");
  // An array is valid JSON but is refused as the body of a run, where null and an object are
  // accepted.
  EXPECT_EQ(Put(std::string("/tasks/") + kTask + "/action/run", "[1]")->status, 422);

  // Scripted failures are keyed by operation name, not by path; the value becomes the status, and
  // the key returns in the message.
  server_.WithState([](SimState& state) { state.tasks.knobs.failures["IndexTasks"] = 503; });
  auto list = Get("/tasks");
  EXPECT_EQ(list->status, 503);
  EXPECT_EQ(Json(list)["messages"][0], "IndexTasks failed as scripted");
}

TEST_F(SimTasksTest, AnswersWithoutIdsOnRequest) {
  server_.WithState([](SimState& state) {
    // The calls still succeed and only leave out their id, which lets a client be tested against a
    // success it cannot follow up.
    state.tasks.knobs.run_without_execution_id = true;
    state.tasks.knobs.defer_without_defer_id = true;
  });
  auto run = Put(std::string("/tasks/") + kTask + "/action/run", "null");
  EXPECT_EQ(run->status, 200);
  EXPECT_FALSE(Json(run).contains("execution_id"));
  auto defer = Put(std::string("/tasks/") + kTask + "/action/defer_run", "null");
  EXPECT_FALSE(Json(defer).contains("defer_id"));
}

TEST_F(SimTasksTest, ProcessedNodesByStatusFilterAndLimit) {
  std::string id;
  server_.WithState([&id](SimState& state) {
    // A single step with its nodes given directly, so the listing depends on nothing but the
    // query.
    id = state.tasks.AddExecution(kTask, {{.progress = 0x20}},
                                  {{{"status", "copied"}, {"source_path", "/a"}},
                                   {{"status", "error"}, {"source_path", "/b"}},
                                   {{"status", "pending"}, {"source_path", "/c"}}});
  });
  auto paths = [&](const std::string& query) {
    auto result = Get("/task_executions/" + id + "/processed_nodes" + query, false);
    const nlohmann::json answer = Json(result);
    std::vector<std::string> out;
    for (const auto& node : answer["task_nodes"]) out.push_back(node["source_path"]);
    return out;
  };
  using Paths = std::vector<std::string>;
  EXPECT_EQ(paths(""), (Paths{"/a", "/b", "/c"}));
  // Decoded, the filter reads !><pending, which leaves out the statuses it names; copied and error
  // remain.
  EXPECT_EQ(paths("?status=%21%3E%3Cpending"), (Paths{"/a", "/b"}));
  // Several statuses are joined with an encoded bar. Six are left out here, so only the failed
  // node is listed.
  EXPECT_EQ(paths("?status=%21%3E%3Cpending%7Cprogress%7Cfinalizing%7Ccopied%7Cmoved%7Cremoved"), (Paths{"/b"}));
  // Without the exclamation mark the same kind of list selects instead of leaving out.
  EXPECT_EQ(paths("?status=%3E%3Ccopied%7Cpending"), (Paths{"/a", "/c"}));
  // A limit of zero means no nodes, not an unlimited list.
  EXPECT_EQ(paths("?limit=0"), Paths{});
  // The offset applies first: it skips /a, and the limit then keeps only /b.
  EXPECT_EQ(paths("?limit=1&offset=1"), (Paths{"/b"}));
}

TEST(SimJournalFileTest, WritesMethodAndTargetPerRequest) {
  // The process id keeps test processes that run at the same time from sharing a file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("sim-journal-" + std::to_string(::getpid()) + ".log");
  // The whole content is compared below, so a file left by an earlier process with the same id
  // must go first.
  std::filesystem::remove(file);
  {
    // The server lives only in this inner block, so it is gone before the file is read and the
    // check does not depend on when it writes its lines out.
    SimServer server(SimServerOptions{.journal_file = file});
    ASSERT_EQ(server.Start(), std::nullopt);
    httplib::Client client(server.BaseURL());
    // Neither request carries credentials and their statuses are not checked: being answered is
    // enough to be written down, query included.
    ASSERT_TRUE(client.Get("/api/v2/tasks?all=false"));
    ASSERT_TRUE(client.Put("/api/v2/tasks/-/action/run_defer?defer_id=x", "", "application/json"));
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "GET /api/v2/tasks?all=false\nPUT /api/v2/tasks/-/action/run_defer?defer_id=x\n");
  std::filesystem::remove(file);
}

TEST(SimDemoTest, SeedsTasksWithFixedIds) {
  TaskState tasks;
  SeedDemoTasks(tasks, "testuser");
  ASSERT_EQ(tasks.tasks.size(), 3u);
  EXPECT_EQ(tasks.tasks[0].Id(), "65a1b2c3d4e5f60718293a4b");
  EXPECT_EQ(tasks.tasks[0].record["created_by"], "testuser");
  // The second task is seeded without a run, so the first execution a test sees on it is one the
  // test started.
  EXPECT_EQ(tasks.tasks[1].executions.size(), 0u);
}

// The demo tasks on a server whose clock stands at 2023-11-14T22:13:20Z
// (1'700'000'000 s, 6553f100 in hexadecimal) until a test moves it.
class SimRunsTest : public ::testing::Test {
 protected:
  // These ids must match the ones SeedDemoTasks gives its tasks; an unknown id would make Run
  // return an empty string.
  static constexpr const char* kNightlyBackup = "65a1b2c3d4e5f60718293a4b";
  static constexpr const char* kWeeklyArchive = "65a1b2c3d4e5f60718293a4c";
  static constexpr const char* kRestoreCheck = "65a1b2c3d4e5f60718293a4d";

  void SetUp() override {
    server_.AddToken("tok", "ann");
    // The seeded runs are dated back from the server's fake clock, not from real time, which keeps
    // their ids and finish times fixed.
    server_.WithState([](SimState& state) { SeedDemoTasks(state.tasks, "ann"); });
    ASSERT_EQ(server_.Start(), std::nullopt);
    client_ = std::make_unique<httplib::Client>(server_.BaseURL());
  }

  nlohmann::json Get(const std::string& path) {
    auto result = client_->Get("/api/v2" + path, {{"Authorization", "Bearer tok"}});
    // A request without an answer becomes a null value, so the caller's check fails instead of an
    // empty result being read.
    return result ? nlohmann::json::parse(result->body) : nlohmann::json();
  }
  // Runs the task; the new execution's id.
  std::string Run(const std::string& task) {
    auto result = client_->Put("/api/v2/tasks/" + task + "/action/run", {{"Authorization", "Bearer tok"}}, "null",
                               "application/json");
    return result ? nlohmann::json::parse(result->body).value("execution_id", "") : "";
  }
  // An execution that is still running has no finish time and gives an empty string.
  std::string FinishedAt(const nlohmann::json& execution) { return execution.value("finished_at", ""); }

  // Shared with the server, so a test can move the server's time while it runs. It must be
  // declared before server_, whose initializer copies the pointer.
  std::shared_ptr<kv::test::FakeClock> clock_ = std::make_shared<kv::test::FakeClock>();
  SimServer server_{SimServerOptions{.clock = clock_}};
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(SimRunsTest, ExecutionIdsCarryTheirCreationTime) {
  // The last runs the demo seeds, 7 and 2 hours ago.
  EXPECT_EQ(Get(std::string("/tasks/") + kNightlyBackup)["last_execution"]["id"], "65538e900000000000000001");
  // The first eight digits are the creation time in seconds, the other sixteen a serial number.
  // Two hours are 7200 seconds, 1c20 in hexadecimal, and 6553f100 less 1c20 is 6553d4e0. The
  // serial is 2 because this was the second run seeded.
  EXPECT_EQ(Get(std::string("/tasks/") + kRestoreCheck)["last_execution"]["id"], "6553d4e00000000000000002");
  // A run now, and one 5 seconds later.
  EXPECT_EQ(Run(kWeeklyArchive), "6553f1000000000000000003");
  clock_->Advance(std::chrono::seconds(5));
  // Five seconds more give 6553f105. The serial counts executions across all tasks, so it goes on
  // from the two seeded ones.
  EXPECT_EQ(Run(kWeeklyArchive), "6553f1050000000000000004");
}

TEST_F(SimRunsTest, ExecutionsFinishNoEarlierThanTheyStart) {
  // The seeded runs took 4 minutes and 40 seconds.
  auto last = [&](const char* task) { return Get(std::string("/tasks/") + task + "/task_executions")["task_executions"][0]; };
  EXPECT_EQ(FinishedAt(last(kNightlyBackup)), "2023-11-14T15:17:20Z");  // started 15:13:20
  EXPECT_EQ(FinishedAt(last(kRestoreCheck)), "2023-11-14T20:14:00Z");   // started 20:13:20

  // A run read once a second ends at the read that makes its last step
  // current; later reads show that time.
  const std::string id = Run(kWeeklyArchive);  // at 22:13:20
  std::vector<std::string> finished;
  for (int read = 0; read < 4; ++read) {
    clock_->Advance(std::chrono::seconds(1));
    finished.push_back(FinishedAt(Get("/task_executions/" + id)));
  }
  // A read answers with the current step and then moves on. The read at 22:13:22 still shows the
  // second step but makes the last one current, so that is the finish time reported by the reads
  // at 22:13:23 and 22:13:24.
  EXPECT_EQ(finished, (std::vector<std::string>{"", "", "2023-11-14T22:13:22Z", "2023-11-14T22:13:22Z"}));

  // A clock set back during a run: the run ends when it started, not before.
  const std::string again = Run(kWeeklyArchive);  // at 22:13:24
  // The clock now stands an hour before the run's start, and the finish must not follow it back to
  // 21:13:24.
  clock_->Advance(-std::chrono::hours(1));
  // Two reads bring the run to its last step; the read in the check below is the first to show a
  // finish time.
  for (int read = 0; read < 2; ++read) Get("/task_executions/" + again);
  EXPECT_EQ(FinishedAt(Get("/task_executions/" + again)), "2023-11-14T22:13:24Z");
}

TEST_F(SimRunsTest, RunsGoThroughNamedNodesThatMatchTheirFigures) {
  // The cases share one server and one clock, so each run starts four seconds after the one before
  // it, one second for each of its reads.
  const struct {
    const char* task;
    std::vector<int> progress;  // read after read
    size_t failed;              // nodes failed at the end
  } cases[] = {
      {kWeeklyArchive, {0x1, 0x4, 0x20, 0x20}, 0},  // the default run
      {kNightlyBackup, {0x1, 0x4, 0x4, 0x20}, 0},
      {kRestoreCheck, {0x1, 0x4, 0x4, 0xC0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    // Only the test moves this clock, so the time taken here is also the start of the run created
    // next.
    const std::string started = Rfc3339(clock_->Now());
    const std::string id = Run(c.task);
    std::vector<int> progress;
    size_t failed = 0;
    nlohmann::json last;
    for (size_t read = 0; read < c.progress.size(); ++read) {
      clock_->Advance(std::chrono::seconds(1));
      // The listing shows the step that the next read of the execution shows.
      const nlohmann::json nodes = Get("/task_executions/" + id + "/processed_nodes")["task_nodes"];
      // Has to follow the listing, because this read moves the execution on. In the other order
      // the nodes would already belong to the next step while the figures still described the
      // current one.
      const nlohmann::json execution = Get("/task_executions/" + id);
      progress.push_back(execution["progress"]);
      int64_t size = 0, size_done = 0, done = 0;
      // Reset on each read, so that after the loop it holds the failures of the last read alone.
      failed = 0;
      for (const nlohmann::json& node : nodes) {
        const std::string status = node["status"];
        EXPECT_FALSE(node.value("id", "").empty());
        EXPECT_FALSE(node.value("destination_path", "").empty());
        size += node.value("size", int64_t{0});
        size_done += node.value("size_done", int64_t{0});
        if (status == "copied") ++done;
        if (status == "error") ++failed;
        // An error text must be present exactly when the status is error, so this fails on a
        // missing text and on a stray one.
        EXPECT_EQ(status == "error", !node.value("error", "").empty()) << node;
        // A node has a time once it is under way; pending ones have none.
        EXPECT_EQ(node.contains("time"), status != "pending") << node;
      }
      EXPECT_EQ(static_cast<int64_t>(nodes.size()), execution["nodes_todo"]) << execution;
      EXPECT_EQ(size, execution["size_todo"]) << execution;
      EXPECT_EQ(size_done, execution["size_done"]) << execution;
      // Only copied nodes count as done. A failed node stays in nodes_todo but is not added here,
      // so a run with failures ends with the two figures apart.
      EXPECT_EQ(done, execution["nodes_done"]) << execution;
      last = {{"execution", execution}, {"nodes", nodes}};
    }
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(failed, c.failed);
    // Every node came to its status between the start and the finish.
    const std::string finished = FinishedAt(last["execution"]);
    for (const nlohmann::json& node : last["nodes"]) {
      // Comparing text is enough, since these times share one fixed-width UTC format that sorts in
      // time order. It needs every node to have left pending by the last read, because pending
      // nodes carry no time.
      EXPECT_LE(started, node["time"].get<std::string>()) << node;
      EXPECT_LE(node["time"].get<std::string>(), finished) << node;
    }
  }
}

}  // namespace
}  // namespace kvtest
