// The task commands run as a process against the simulated server: missing
// arguments, what each command sends, the task-id/defer-id rule, the
// task-id/execution-id rule and the failures of its task read, answers
// without ids, the failures of the listing, and a listing that cannot be
// written.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "tests/fake/raw_server.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif

namespace {

using kv::test::ProcessResult;
using kvtest::SimServer;
using kvtest::SimState;
using Args = std::vector<std::string>;

constexpr const char* kToken = "tok";
constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";
constexpr const char* kNeverRun = "65a1b2c3d4e5f60718293a4c";
constexpr const char* kApi = "/api/v2";

class TaskCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken(kToken, "ann");
    server_.WithState([](SimState& state) {
      state.tasks.AddTask({{"id", kTask}, {"name", "nightly"}, {"comment", "c"}, {"created_by", "ann"}});
      state.tasks.AddTask({{"id", kNeverRun}, {"name", "weekly"}, {"created_by", "ann"}});
    });
    ASSERT_EQ(server_.Start(), std::nullopt);
  }

  // kv with a fresh configuration folder, the server's address and a token;
  // with `ignore_sigpipe`, started by a shell that ignores SIGPIPE.
  ProcessResult Kv(const Args& args, const kv::test::ProcessOptions& options = {}, bool ignore_sigpipe = false) {
    Args all{"-C", dir_.path() + "/conf", "--url", server_.BaseURL(), "--access-token", kToken};
    all.insert(all.end(), args.begin(), args.end());
    std::string program = KV_BINARY;
    if (ignore_sigpipe) {
      all.insert(all.begin(), {"-c", "trap '' PIPE; exec \"$0\" \"$@\"", program});
      program = "/bin/sh";
    }
    return kv::test::RunProcess(program, all, {{"HOME", dir_.path()}, {"TZ", "UTC"}}, options);
  }

  // The requests after the connection test, as "METHOD target".
  std::vector<std::string> TaskRequests() const {
    std::vector<std::string> lines;
    for (const auto& request : server_.Journal()) {
      if (request.path != SimServer::kUsersMePath) lines.push_back(request.method + " " + request.target);
    }
    return lines;
  }

  kv::test::TempDir dir_{"kv-task"};
  // The server's now is 2024-01-12 21:44:35 UTC: its execution ids begin
  // with 65a1b2c3.
  SimServer server_{
      kvtest::SimServerOptions{.clock = std::make_shared<kv::test::FakeClock>(
                                   std::chrono::system_clock::time_point(std::chrono::seconds(0x65a1b2c3)))}};
};

TEST_F(TaskCommands, MissingArgumentIsAUsageErrorBeforeConnecting) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"task", "list-exec"}, "Required TASKID not set"},
      {{"task", "list-exec", ""}, "Required TASKID not set"},
      {{"task", "run"}, "Required TASKID or DEFERID not set"},
      {{"task", "run", ""}, "Required TASKID or DEFERID not set"},
      {{"task", "status"}, "Required EXECUTIONID or TASKID not set"},
      {{"task", "status", ""}, "Required EXECUTIONID or TASKID not set"},
      {{"task", "processed"}, "Required EXECUTIONID or TASKID not set"},
      {{"task", "processed", ""}, "Required EXECUTIONID or TASKID not set"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Kv(c.args);
    EXPECT_EQ(r.status, 2) << c.args[1];
    EXPECT_EQ(r.err, c.message + "\n") << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[1];
  }
  EXPECT_TRUE(server_.Journal().empty());
}

TEST_F(TaskCommands, AWordAfterTheArgumentsIsAUsageErrorBeforeConnecting) {
  // An option written after the id used to be taken for a surplus argument
  // and ignored: the run was not deferred, the status came as text.
  // The hint says where the option goes: the command's own before its
  // arguments, kv's own before the command's name; a word that no level has
  // as an option is said to be none.
  const std::string hint = "; options go before the arguments";
  const std::string kv_own = "; --json is an option of kv, written after \"kv\" and before \"task\"";
  const std::string one = "\": kv task ";
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"task", "status", kTask, "--json"}, "Unexpected argument \"--json" + one + "status takes 1 argument" + kv_own},
      {{"task", "status", kTask, "--trace"},
       "Unexpected argument \"--trace" + one +
           "status takes 1 argument; --trace is not an option of kv task status "
           "or of any command above it"},
      {{"task", "status", kTask, kNeverRun},
       "Unexpected argument \"" + std::string(kNeverRun) + one + "status takes 1 argument"},
      {{"task", "run", kTask, "--progress=false"},
       "Unexpected argument \"--progress=false" + one + "run takes 1 argument" + hint},
      {{"task", "run", kTask, "--defer"}, "Unexpected argument \"--defer" + one + "run takes 1 argument" + hint},
      {{"task", "run", "a-defer-id", "-"}, "Unexpected argument \"-" + one + "run takes 1 argument"},
      {{"task", "processed", kTask, "--processed-nodes=error"},
       "Unexpected argument \"--processed-nodes=error" + one + "processed takes 1 argument" + hint},
      {{"task", "list-exec", kTask, "x"}, "Unexpected argument \"x" + one + "list-exec takes 1 argument"},
      {{"task", "list", kTask}, "Unexpected argument \"" + std::string(kTask) + one + "list takes no arguments"},
      {{"task", "list", "--all", "--", "--json"},
       "Unexpected argument \"--json" + one + "list takes no arguments" + kv_own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult r = Kv(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(server_.Journal().empty());
}

TEST_F(TaskCommands, ListSendsAllFalseAndPrintsTheTable) {
  const ProcessResult r = Kv({"task", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TaskRequests(), (std::vector<std::string>{"GET /api/v2/tasks?all=false"}));
  EXPECT_NE(r.out.find("| " + std::string(kTask) + " | nightly   | c       | ann        | not_activated"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("| NUMBER OF TASK(S)        | 2"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("+\n")) << r.out;

  server_.ClearJournal();
  ASSERT_EQ(Kv({"task", "list", "--all"}).status, 0);
  EXPECT_EQ(TaskRequests(), (std::vector<std::string>{"GET /api/v2/tasks?all=true"}));
}

TEST_F(TaskCommands, ListFailureIsFatalWithTheErrorsOwnText) {
  server_.WithState([](SimState& state) { state.tasks.knobs.failures["IndexTasks"] = 500; });
  const ProcessResult r = Kv({"task", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("level=fatal msg=\"Can't list tasks\" error="), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("500"), std::string::npos) << r.err;
}

TEST_F(TaskCommands, AResultThatCannotBeWrittenFails) {
  using kv::test::OutputTo;
  const std::string write_error = "level=fatal msg=\"Can't run KV\" error=\"write standard output: ";
  struct Case {
    OutputTo output;
    bool ignore_sigpipe;
    int status;
    int signal;
    std::string err;
  };
  const Case cases[] = {
      {OutputTo::kDevFull, false, 1, 0, write_error + "No space left on device\"\n"},
      {OutputTo::kClosed, false, 1, 0, write_error + "Bad file descriptor\"\n"},
      // A reader that went away ends kv quietly: by SIGPIPE, as any writer
      // of a pipeline, or with status 1 when SIGPIPE is ignored.
      {OutputTo::kGoneReader, false, -1, SIGPIPE, ""},
      {OutputTo::kGoneReader, true, 1, 0, ""},
  };
  for (const Args& args : {Args{"--json", "task", "list"}, Args{"task", "list"}}) {
    // What a run says on standard error when its output is read: the
    // failures above add nothing else.
    const ProcessResult written = Kv(args);
    ASSERT_EQ(written.status, 0) << written.err;
    for (const auto& c : cases) {
      const ProcessResult r = Kv(args, {.output = c.output}, c.ignore_sigpipe);
      const std::string label = args[0] + " output " + std::to_string(static_cast<int>(c.output)) +
                                (c.ignore_sigpipe ? " SIGPIPE ignored" : "");
      EXPECT_EQ(r.status, c.status) << label;
      EXPECT_EQ(r.signal, c.signal) << label;
      EXPECT_EQ(r.err, written.err + c.err) << label;
    }
  }
}

TEST_F(TaskCommands, RunWithDeferPrintsOnlyTheDeferId) {
  const ProcessResult r = Kv({"task", "run", "--defer", kTask});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "    Defer ID: dfr-1\n\n");
  EXPECT_EQ(TaskRequests(),
            (std::vector<std::string>{"PUT /api/v2/tasks/" + std::string(kTask) + "/action/defer_run"}));

  const ProcessResult json = Kv({"--json", "task", "run", "--defer", kTask});
  EXPECT_EQ(json.out, "{\n \"defer_id\": \"dfr-2\"\n}\n\n");
}

TEST_F(TaskCommands, AnArgumentThatIsNoObjectIdIsADeferId) {
  std::string defer_id;
  server_.WithState([&defer_id](SimState& state) { defer_id = state.tasks.AddDefer(kTask); });
  // The option defer is not looked at for a defer id.
  const ProcessResult r = Kv({"task", "run", "--progress=false", "--defer", defer_id});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto requests = TaskRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "PUT /api/v2/tasks/-/action/run_defer?defer_id=" + defer_id);
  EXPECT_TRUE(requests[1].starts_with("GET /api/v2/task_executions/65a1b2c3")) << requests[1];
  // The deferred run is sent without credentials' need, yet its execution
  // shows.
  EXPECT_NE(r.out.find("     Task ID: " + std::string(kTask)), std::string::npos) << r.out;

  // 23 and 25 hexadecimal digits, or one letter outside them: defer ids.
  for (const std::string id : {"65a1b2c3d4e5f60718293a4", "65a1b2c3d4e5f60718293a4b0", "65a1b2c3d4e5f60718293a4g"}) {
    server_.ClearJournal();
    const ProcessResult unknown = Kv({"task", "run", id});
    EXPECT_EQ(unknown.status, 1) << id;
    EXPECT_EQ(TaskRequests(), (std::vector<std::string>{"PUT /api/v2/tasks/-/action/run_defer?defer_id=" + id}));
    EXPECT_NE(unknown.err.find("Deferred run not found"), std::string::npos) << unknown.err;
  }
}

TEST_F(TaskCommands, RunSendsNullWithoutTriggerMetadataAndTheObjectWithIt) {
  const ProcessResult plain = Kv({"task", "run", "--progress=false", kTask});
  ASSERT_EQ(plain.status, 0) << plain.err;
  auto runs = server_.JournalFor(std::string(kApi) + "/tasks/" + kTask + "/action/run");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].body, "null\n");
  // Upper-case hexadecimal is a task id too; the later value of a key wins.
  server_.ClearJournal();
  std::string upper = kTask;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const ProcessResult with = Kv({"task", "run", "--progress=false", "--md", "k=1", "--trigger-md", "k=2,x=y", upper});
  EXPECT_EQ(with.status, 1);  // the server knows the lower-case id only
  runs = server_.JournalFor(std::string(kApi) + "/tasks/" + upper + "/action/run");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].body, "{\"k\":\"2\",\"x\":\"y\"}\n");
}

TEST_F(TaskCommands, RunWithoutProgressPrintsTheExecutionAtOnce) {
  const ProcessResult r = Kv({"task", "run", "--progress=false", kTask});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto requests = TaskRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "PUT /api/v2/tasks/" + std::string(kTask) + "/action/run");
  EXPECT_EQ(requests[1], "GET /api/v2/task_executions/65a1b2c30000000000000001");
  EXPECT_EQ(r.out,
            "          ID: 65a1b2c30000000000000001\n"
            "     Task ID: 65a1b2c3d4e5f60718293a4b\n"
            "        Name: nightly\n"
            "     Comment: c\n"
            "  Created by: ann\n"
            "       Nodes: 0 / 3\n"
            "        Size: 0.00 B / 3.00 kB\n"
            "      Status: calculating\n\n");
}

TEST_F(TaskCommands, AnswersWithoutIdsEndWithStatusOne) {
  server_.WithState([](SimState& state) {
    state.tasks.knobs.run_without_execution_id = true;
    state.tasks.knobs.defer_without_defer_id = true;
  });
  std::string defer_id;
  server_.WithState([&defer_id](SimState& state) { defer_id = state.tasks.AddDefer(kTask); });
  // The failure names the run the server accepted: the task run, or the
  // deferred run.
  const std::string no_id = "error=\"the server accepted the run but its answer holds no execution id\"";
  const struct {
    std::string id;
    std::string fatal;
  } cases[] = {
      {kTask, "level=fatal msg=\"Can't run KV\" " + no_id + " task_id=" + kTask + "\n"},
      {defer_id, "level=fatal msg=\"Can't run KV\" defer_id=" + defer_id + " " + no_id + "\n"},
  };
  for (const auto& c : cases) {
    server_.ClearJournal();
    const ProcessResult r = Kv({"task", "run", c.id});
    EXPECT_EQ(r.status, 1) << c.id;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.ends_with(c.fatal)) << r.err;
    // No request for the list of executions follows.
    EXPECT_EQ(TaskRequests().size(), 1u);
  }
  const ProcessResult defer = Kv({"task", "run", "--defer", kTask});
  EXPECT_EQ(defer.status, 1);
  EXPECT_EQ(defer.out, "");
  EXPECT_NE(defer.err.find("no defer id"), std::string::npos) << defer.err;
}

TEST_F(TaskCommands, StatusOfATaskShowsItsLastExecution) {
  std::string execution;
  server_.WithState([&execution](SimState& state) {
    execution = state.tasks.AddExecution(kTask, {{.progress = 0x60, .nodes_todo = 2, .nodes_done = 2}});
  });
  const ProcessResult by_task = Kv({"task", "status", kTask});
  ASSERT_EQ(by_task.status, 0) << by_task.err;
  EXPECT_NE(by_task.out.find("          ID: " + execution), std::string::npos) << by_task.out;
  EXPECT_NE(by_task.out.find("      Status: finished with warning"), std::string::npos) << by_task.out;

  // An execution id: the task lookup fails, the id is the execution's.
  server_.ClearJournal();
  const ProcessResult by_execution = Kv({"task", "status", execution});
  ASSERT_EQ(by_execution.status, 0) << by_execution.err;
  EXPECT_EQ(TaskRequests(),
            (std::vector<std::string>{"GET /api/v2/tasks/" + execution, "GET /api/v2/task_executions/" + execution}));
  EXPECT_EQ(by_execution.out, by_task.out);

  // Neither: the server's message, status 1.
  const ProcessResult neither = Kv({"task", "status", "nope"});
  EXPECT_EQ(neither.status, 1);
  EXPECT_TRUE(neither.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"Task execution not found\"\n"))
      << neither.err;
}

// Only the server's 404 for the task read makes the id an execution id. Any
// other failure of that read (an error answer, an answer cut short, one that
// cannot be read, one past the 256 MiB bound) is the run's failure, told in
// its own words with status 1: the execution of that id, which exists, is
// not asked for. The two commands share the rule; each takes half the
// cases. The silence of a server is in tests/kv/task_list_test.cpp, where
// the transport's bound can be cut short.
TEST_F(TaskCommands, AFailedTaskReadEndsTheRunAndIsNotTakenForAnExecutionId) {
  std::string execution;
  server_.WithState([&execution](SimState& state) {
    execution = state.tasks.AddExecution(kTask, {{.progress = 0x20, .nodes_todo = 1, .nodes_done = 1}});
  });
  // Answers of the simulated server in place of the task's.
  const struct {
    const char* name;
    const char* command;
    int status;
    std::string body;
    std::string error;  // the fatal line's error field
  } answers[] = {
      {"a server fault", "status", 500, R"({"detail":"database down"})", "500 Internal Server Error"},
      {"a refusal", "processed", 401, R"({"error":"Token revoked."})", "401 Unauthorized"},
      {"a server fault with no body", "status", 503, "", "503 Service Unavailable"},
      {"a body that is not JSON", "processed", 200, "{\"id\":", "unexpected end of JSON input"},
  };
  for (const auto& c : answers) {
    SCOPED_TRACE(std::string(c.command) + ", " + c.name);
    server_.ClearJournal();
    server_.FailNext("GET", std::string(kApi) + "/tasks/{}", c.status, c.body);
    const ProcessResult r = Kv({"task", c.command, execution});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"" + c.error + "\"\n")) << r.err;
    EXPECT_EQ(TaskRequests(), std::vector<std::string>{"GET /api/v2/tasks/" + execution});
  }

  // Answers of a raw server: cut short, and longer than the bound (refused
  // at its head).
  const kvtest::HeaderList json{{"Content-Type", "application/json"}};
  const struct {
    const char* name;
    const char* command;
    std::string sent;
    std::string error;  // after the request in the fatal line's error field
  } raw[] = {
      {"a connection cut in the answer", "status",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"id\":",
       "transfer closed with 94 bytes remaining to read"},
      {"an answer past the bound", "processed",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string((std::size_t{256} << 20) + 1) + "\r\n\r\n",
       "the answer is larger than 256 MiB"},
  };
  for (const auto& c : raw) {
    SCOPED_TRACE(std::string(c.command) + ", " + c.name);
    kvtest::RawServer raw_server;
    ASSERT_TRUE(raw_server.Start());
    raw_server.Enqueue(kvtest::Answer(200, "OK", json, R"({"username":"ann"})"));
    raw_server.EnqueueThenClose(c.sent);
    const ProcessResult r = kv::test::RunProcess(KV_BINARY,
                                                 {"-C", dir_.path() + "/conf", "--url", raw_server.BaseURL(),
                                                  "--access-token", kToken, "task", c.command, execution},
                                                 {{"HOME", dir_.path()}, {"TZ", "UTC"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"GET \\\"" + raw_server.BaseURL() +
                                "/api/v2/tasks/" + execution + "\\\": " + c.error + "\"\n"))
        << r.err;
    std::vector<std::string> targets;
    for (const auto& request : raw_server.Requests()) targets.push_back(request.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/api/v2/users/me", "/api/v2/tasks/" + execution}));
  }
}

TEST_F(TaskCommands, TaskWithoutLastExecutionIsAUsageError) {
  for (const char* command : {"status", "processed"}) {
    const ProcessResult r = Kv({"task", command, kNeverRun});
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_TRUE(r.err.ends_with("\nTask has no last execution\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(TaskCommands, ProcessedSendsTheNodeFilter) {
  std::string execution;
  server_.WithState([&execution](SimState& state) {
    execution = state.tasks.AddExecution(
        kTask, {{.progress = 0x20}},
        {{{"status", "copied"}, {"source_path", "/a"}, {"destination_path", "/b"}, {"size", 1000}},
         {{"status", "error"}, {"source_path", "/c"}},
         {{"status", "pending"}, {"source_path", "/d"}}});
  });
  struct Case {
    Args options;
    std::string query;
    int rows;
  };
  const Case cases[] = {
      {{}, "status=%21%3E%3Cpending", 2},
      {{"--processed-nodes", "error"}, "status=%21%3E%3Cpending%7Cprogress%7Cfinalizing%7Ccopied%7Cmoved%7Cremoved", 1},
      {{"--processed-nodes", "none"}, "limit=0", 0},
      {{"--processed-nodes", "All"}, "limit=0", 0},
  };
  for (const auto& c : cases) {
    server_.ClearJournal();
    Args args{"task", "processed"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(execution);
    const ProcessResult r = Kv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto requests = TaskRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], "GET /api/v2/task_executions/" + execution + "/processed_nodes?" + c.query);
    // Border, header, (rule, rows,) border, and the line break of the print.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.rows == 0 ? 3 : 4 + c.rows) << r.out;
  }
}

TEST_F(TaskCommands, ListExecSendsNoQuery) {
  server_.WithState([](SimState& state) { state.tasks.AddExecution(kTask, {{.progress = 0x20}}); });
  const ProcessResult r = Kv({"task", "list-exec", kTask});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TaskRequests(), (std::vector<std::string>{"GET /api/v2/tasks/" + std::string(kTask) + "/task_executions"}));
  EXPECT_NE(r.out.find("│ 65a1b2c30000000000000001 │ 12 Jan 24 "), std::string::npos) << r.out;

  const ProcessResult unknown = Kv({"task", "list-exec", "nope"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(unknown.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"Task not found\"\n")) << unknown.err;
}

}  // namespace
