// copy and move run against the simulated server: the argument check before
// any contact, the task body, the order of the calls that build the task,
// the deletion of a half-built task, the priority test after the targets,
// and the run or the printed task.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using kvtest::SimState;
using Args = std::vector<std::string>;

// Runs copy and move in process and checks the exit status, the output and what reached the
// simulated server. SetUp fills and starts the server, whose address Kv then puts on each command
// line together with the token. TaskCalls and CreatedBody read the request journal, while Parts
// and Deleted read the server's state through WithState. Both records last for a whole test, so
// one that creates several tasks clears the journal between runs, and the attached parts too where
// it reads them.
constexpr const char* kTasksPath = "/api/v2/tasks";
// Has to match the simulated server's text for a failing CreateTaskDestination word for word, as
// the fatal line is compared with it.
constexpr const char* kStorageFailure = "CreateTaskDestination failed as scripted";

class CopyMove : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("tok", "ann");
    server_.AddContainer({10, "cont1"});
    server_.AddPool({2, "primary1", "primary", "tape"});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // server.
    ASSERT_EQ(server_.Start(), std::nullopt);
    dir_.Write("a.py", "print('a')\n");
    dir_.Write("b.js", "console.log('b')\n");
  }

  test::KvRunResult Kv(const Args& args) {
    // The connection options stand before the command's name, where kv expects its own options;
    // the test's arguments follow unchanged. HOME and TZ are fixed so that the result does not
    // depend on the machine's home folder or time zone.
    Args line{"-C", dir_.path(), "--url", server_.BaseURL(), "--access-token", "tok"};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(line, {{"HOME", dir_.path()}, {"TZ", "UTC"}}, clock_);
  }

  // The calls on tasks, as "METHOD path" with the created task's id written
  // as ID.
  std::vector<std::string> TaskCalls() const {
    std::vector<std::string> calls;
    std::string id;
    for (const auto& request : server_.JournalUnder(kTasksPath)) {
      std::string path = request.path;
      // The prefix has 13 characters, so only a path longer than 14 holds something after the
      // slash. "POST /api/v2/tasks" leaves the id empty; the next call, on
      // /api/v2/tasks/<id>/task_sources, supplies its 24 characters. Just the first id found is
      // replaced, so calls on a second task in the same journal keep their real id.
      if (id.empty() && path.size() > std::string(kTasksPath).size() + 1) {
        id = path.substr(std::string(kTasksPath).size() + 1, 24);
      }
      if (!id.empty()) {
        if (auto at = path.find(id); at != std::string::npos) path.replace(at, id.size(), "ID");
      }
      calls.push_back(request.method + " " + path);
    }
    return calls;
  }

  // The body of the one task creation.
  nlohmann::json CreatedBody() const {
    // JournalFor matches the path itself, so the calls on task_sources and the other sub-paths do
    // not count as creations.
    const auto creations = server_.JournalFor(kTasksPath);
    EXPECT_EQ(creations.size(), 1u);
    // EXPECT_EQ reports a wrong count but does not stop, and front() on an empty list would be
    // undefined. The null body lets the caller's own comparison fail instead.
    if (creations.empty()) return nullptr;
    return nlohmann::json::parse(creations.front().body);
  }

  // What was attached to the only task created.
  kvtest::TaskParts Parts() {
    kvtest::TaskParts parts;
    server_.WithState([&parts](SimState& state) {
      // The parts are kept in a map by task id. They are copied out inside the callback, so the
      // test can read them after WithState has returned; without a created task the result stays
      // empty.
      EXPECT_EQ(state.task_creation.parts.size(), 1u);
      if (!state.task_creation.parts.empty()) parts = state.task_creation.parts.begin()->second;
    });
    return parts;
  }

  // Has one entry for each task really deleted; a deletion the server refuses adds none.
  std::vector<std::string> Deleted() {
    std::vector<std::string> deleted;
    server_.WithState([&deleted](SimState& state) { deleted = state.task_creation.deleted; });
    return deleted;
  }

  // Builds the TYPE:PATH value of --callback, for example "filter:" followed by the temporary
  // folder and "/a.py".
  std::string Script(const std::string& type, const std::string& file) { return type + ":" + dir_.path() + "/" + file; }

  test::TempDir dir_{"kv-copy"};
  kvtest::SimServer server_;
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
};

TEST_F(CopyMove, NoArgumentIsAUsageErrorBeforeAnyContact) {
  for (const std::string command : {"copy", "cp", "move", "mv"}) {
    const auto r = Kv({command});
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_EQ(r.err, "Required SOURCE not set\n") << command;
    EXPECT_EQ(r.out, "") << command;
  }
  // One check covers the four runs, as nothing clears the journal between them. Even a request
  // made just to connect would show up here.
  EXPECT_TRUE(server_.Journal().empty());
}

TEST_F(CopyMove, AnOptionNameAmongTheArgumentsIsAUsageErrorBeforeAnyContact) {
  // Written after a source, --no-run used to be taken for a path: the task
  // was created and run.
  // The hint says where the option goes: the command's own before the
  // paths, kv's own before the command's name; and that a lone "--" counts
  // before the first path only.
  const std::string own = "options go before the arguments";
  const std::string kv_own = " is an option of kv, written after \"kv\" and before ";
  const struct {
    Args args;
    std::string where;
  } cases[] = {
      {{"cp", "kal://cont1/dir", "--no-run", "kal://primary1/out"}, own},
      {{"copy", "kal://cont1/dir", "kal://primary1/out", "--json"}, "--json" + kv_own + "\"copy\""},
      {{"move", "kal://cont1/dir", "kal://primary1/out", "--priority=5"}, own},
      {{"mv", "kal://cont1/dir", "-R", "kal://primary1/out"}, own},
      {{"mv", "kal://cont1/dir", "kal://primary1/out", "-access-token=tok"}, "-access-token" + kv_own + "\"move\""},
      {{"cp", "kal://cont1/dir", "--", "--json"}, "--json" + kv_own + "\"copy\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto r = Kv(c.args);
    EXPECT_EQ(r.status, 2);
    // The message uses the command's full name even when the alias was typed: "cp" is reported as
    // copy and "mv" as move.
    const std::string command = c.args[0] == "cp" || c.args[0] == "copy" ? "copy" : "move";
    const auto option =
        std::find_if(c.args.begin() + 1, c.args.end(), [](const std::string& a) { return a[0] == '-' && a != "--"; });
    EXPECT_EQ(r.err, "Unexpected option \"" + *option + "\" among the arguments of kv " + command + ": " + c.where +
                         "; a lone \"--\" before the first path makes every word after it a path\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(server_.Journal().empty());
}

TEST_F(CopyMove, APathBeginningWithADashThatIsNoOptionNameIsAnArgument) {
  // A pool named as the short name of --recursive: "-R/out" names no option,
  // and after "--" even "-R" alone is a path.
  server_.AddPool({3, "-R", "primary", "tape"});
  for (const Args& args :
       {Args{"cp", "--no-run", "kal://cont1/dir", "-R/out"}, Args{"cp", "--no-run", "--", "kal://cont1/dir", "-R"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    server_.ClearJournal();
    // Parts expects exactly one task, so the task of the previous round has to go.
    server_.WithState([](SimState& state) { state.task_creation.parts.clear(); });
    const auto r = Kv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const kvtest::TaskParts parts = Parts();
    ASSERT_EQ(parts.destinations.size(), 1u);
    // Pool 3 is the one added above and primary1 is 2, so this shows the dashed word was resolved
    // as the destination.
    EXPECT_EQ(parts.destinations[0]["pool_id"], 3);
  }
}

TEST_F(CopyMove, NoRunPrintsTheCreatedTaskAndRunsNothing) {
  const auto r = Kv({"--json", "cp", "--no-run", "kal://cont1/dir", "kal://primary1/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto printed = nlohmann::json::parse(r.out);
  EXPECT_EQ(printed["workflow_action"], "copy");
  EXPECT_EQ(printed["created_by"], "ann");
  EXPECT_EQ(printed["id"].get<std::string>().size(), 24u);
  // Pins the printed layout: an indent of one space, "comment" as the first member, and an empty
  // line after the closing brace.
  EXPECT_TRUE(r.out.starts_with("{\n \"comment\": \"\",\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("}\n\n")) << r.out;
  // The list is compared as a whole, so a call to run the task would make it fail.
  EXPECT_EQ(TaskCalls(), (Args{"POST /api/v2/tasks", "POST /api/v2/tasks/ID/task_sources",
                               "POST /api/v2/tasks/ID/task_destinations"}));

  // The body: the generated name, an empty comment, the workflow type of a
  // container copied to a primary pool, no option and no metadata.
  EXPECT_EQ(CreatedBody(), nlohmann::json::parse(R"({"comment": "", "name": "From kal://cont1/dir to primary1",
      "options": {}, "workflow_action": "copy", "workflow_type": "active_archive"})"));
  const kvtest::TaskParts parts = Parts();
  ASSERT_EQ(parts.sources.size(), 1u);
  EXPECT_EQ(parts.sources[0]["node_paths"], nlohmann::json::parse(R"(["kal://cont1/dir"])"));
  EXPECT_EQ(parts.sources[0]["type"], "container");
  ASSERT_EQ(parts.destinations.size(), 1u);
  EXPECT_EQ(parts.destinations[0]["node_path"], "kal://primary1/out");
  EXPECT_EQ(parts.destinations[0]["pool_id"], 2);
  EXPECT_EQ(parts.destinations[0]["type"], "primary_tape");
  EXPECT_TRUE(parts.callbacks.empty());
}

TEST_F(CopyMove, NoRunAsTextShowsTheTaskLines) {
  const auto r = Kv({"copy", "--no-run", "--comment", "nightly", "kal://cont1/dir", "kal://primary1/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("        Name: From kal://cont1/dir to primary1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     Comment: nightly\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Created by: ann\n"), std::string::npos) << r.out;
  // The task has not been run, so there is no status to show.
  EXPECT_EQ(r.out.find("Last Status"), std::string::npos) << r.out;
}

TEST_F(CopyMove, TheWorkflowActionIsTheCommandsNameAlsoThroughItsAlias) {
  for (const auto& [command, action] : {std::pair{"copy", "copy"}, {"cp", "copy"}, {"move", "move"}, {"mv", "move"}}) {
    // Each round checks for exactly one creation, which holds only if the previous round's
    // requests are gone.
    server_.ClearJournal();
    const auto r = Kv({"--json", command, "--no-run", "kal://cont1/dir", "kal://primary1/out"});
    ASSERT_EQ(r.status, 0) << command << ": " << r.err;
    const auto creations = server_.JournalFor(kTasksPath);
    ASSERT_EQ(creations.size(), 1u) << command;
    EXPECT_EQ(nlohmann::json::parse(creations[0].body)["workflow_action"], action) << command;
    EXPECT_EQ(nlohmann::json::parse(r.out)["workflow_action"], action) << command;
  }
}

TEST_F(CopyMove, WithoutNoRunTheCreatedTaskIsRunAndFollowed) {
  const auto r = Kv({"mv", "kal://cont1/dir", "kal://primary1/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Args calls = TaskCalls();
  // Three calls build the task, for creation, source and destination; the fourth starts it.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3], "PUT /api/v2/tasks/ID/action/run");
  // Requests for the execution show that the command kept asking about the run after starting it.
  EXPECT_FALSE(server_.JournalUnder("/api/v2/task_executions/").empty());
  EXPECT_NE(r.out.find("      Status: done\n"), std::string::npos) << r.out;

  // --defer only prints the defer id.
  server_.ClearJournal();
  const auto deferred = Kv({"cp", "--defer", "kal://cont1/dir", "kal://primary1/out"});
  ASSERT_EQ(deferred.status, 0) << deferred.err;
  EXPECT_TRUE(deferred.out.starts_with("    Defer ID: ")) << deferred.out;
  // "ID" can stand for the deferred task only because the journal was cleared: TaskCalls learns a
  // single id and would have taken that of the moved task.
  EXPECT_EQ(TaskCalls().back(), "PUT /api/v2/tasks/ID/action/defer_run");
}

TEST_F(CopyMove, SourcesThenDestinationThenCallbacksInOrder) {
  const auto r = Kv({"cp", "--no-run", "--callback", Script("filter", "a.py"), "--callback",
                     Script("after_task_executed", "b.js"), "kal://cont1/a", "kal://cont1/b", "kal://primary1/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The callbacks were written before the paths, yet they are sent last, in the order given. Of
  // the three paths the last is the destination, and each of the other two gets a request of its
  // own.
  EXPECT_EQ(TaskCalls(),
            (Args{"POST /api/v2/tasks", "POST /api/v2/tasks/ID/task_sources", "POST /api/v2/tasks/ID/task_sources",
                  "POST /api/v2/tasks/ID/task_destinations", "POST /api/v2/tasks/ID/task_callbacks",
                  "POST /api/v2/tasks/ID/task_callbacks"}));
  const kvtest::TaskParts parts = Parts();
  ASSERT_EQ(parts.sources.size(), 2u);
  EXPECT_EQ(parts.sources[0]["node_paths"][0], "kal://cont1/a");
  EXPECT_EQ(parts.sources[1]["node_paths"][0], "kal://cont1/b");
  ASSERT_EQ(parts.callbacks.size(), 2u);
  // The script is sent as the file's content, not as its path, and a.py is labelled python.
  EXPECT_EQ(parts.callbacks[0], nlohmann::json::parse(R"({"type": "filter", "language": "python",
      "script": "print('a')\n"})"));
  EXPECT_EQ(parts.callbacks[1]["type"], "after_task_executed");
  EXPECT_EQ(parts.callbacks[1]["language"], "javascript");
  // Two sources in one container: the name is the container's.
  EXPECT_EQ(CreatedBody()["name"], "From cont1 to primary1");
}

TEST_F(CopyMove, ARefusedPartDeletesTheTaskAndEndsWithTheServersMessage) {
  // A failure is scripted by operation name with the HTTP status to answer; the other operations
  // keep working.
  server_.WithState([](SimState& state) { state.tasks.knobs.failures["CreateTaskDestination"] = 422; });
  const auto r = Kv({"cp", "--callback", Script("filter", "a.py"), "kal://cont1/dir", "kal://primary1/out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"" + std::string(kStorageFailure) + "\"\n"))
      << r.err;
  // The warning belongs to a failed deletion, and here the deletion succeeds.
  EXPECT_EQ(r.err.find("level=warning"), std::string::npos) << r.err;
  // The source was attached, the destination refused, no callback sent, the
  // task deleted, nothing run.
  EXPECT_EQ(TaskCalls(), (Args{"POST /api/v2/tasks", "POST /api/v2/tasks/ID/task_sources",
                               "POST /api/v2/tasks/ID/task_destinations", "DELETE /api/v2/tasks/ID"}));
  const kvtest::TaskParts parts = Parts();
  EXPECT_EQ(parts.sources.size(), 1u);
  EXPECT_TRUE(parts.callbacks.empty());
  EXPECT_EQ(Deleted().size(), 1u);
}

TEST_F(CopyMove, AFailedDeletionNamesTheTaskLeftOnTheServer) {
  // Two failures in a row: the source is refused, then the deletion that should tidy up after it
  // fails too.
  server_.WithState([](SimState& state) {
    state.tasks.knobs.failures["CreateTaskSource"] = 422;
    state.tasks.knobs.failures["DestroyTask"] = 500;
  });
  const auto r = Kv({"cp", "kal://cont1/dir", "kal://primary1/out"});
  EXPECT_EQ(r.status, 1);
  std::string id;
  // The map's key is the task id, and begin() relies on the created task having an entry although
  // its source was refused. The id differs from run to run, so it has to be read before the
  // expected lines can be built.
  server_.WithState([&id](SimState& state) { id = state.task_creation.parts.begin()->first; });
  const std::string warning = "level=warning msg=\"Can't delete the incomplete task, it stays on the server\" "
                              "error=\"500 Internal Server Error\" task_id=" + id + "\n";
  // The run's failure names the task it leaves on the server too.
  const std::string fatal =
      "level=fatal msg=\"Can't run KV\" error=\"CreateTaskSource failed as scripted\" task_id=" + id + "\n";
  // Joining both lines also checks their order: the deletion is tried and reported before the
  // fatal line, with nothing in between.
  EXPECT_TRUE(r.err.ends_with(warning + fatal)) << r.err;
  EXPECT_TRUE(Deleted().empty());
}

TEST_F(CopyMove, ARefusedCreationEndsWithTheServersMessageAndNothingMore) {
  server_.WithState([](SimState& state) { state.tasks.knobs.failures["CreateTask"] = 422; });
  const auto r = Kv({"cp", "kal://cont1/dir", "kal://primary1/out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"CreateTask failed as scripted\"\n")) << r.err;
  // With no task created there is nothing to delete, so no DELETE follows.
  EXPECT_EQ(TaskCalls(), (Args{"POST /api/v2/tasks"}));
}

TEST_F(CopyMove, ACreationAnswerWithoutIdEndsWithoutFurtherCalls) {
  server_.WithState([](SimState& state) { state.task_creation.create_without_id = true; });
  const auto r = Kv({"cp", "kal://cont1/dir", "kal://primary1/out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("level=fatal msg=\"Can't run KV\" error=\"the server created the task but its answer holds "
                       "no task id"),
            std::string::npos)
      << r.err;
  // Without an id there is no path to attach parts to, to delete or to run, so the creation stays
  // the only call.
  EXPECT_EQ(TaskCalls(), (Args{"POST /api/v2/tasks"}));
}

// A target written without a path is quoted with the server's reason after
// it: the reason is not taken for a password of the quoted address.
TEST_F(CopyMove, ATargetWithoutAPathIsQuotedWithItsReason) {
  const struct {
    Args args;
    std::string last_line;
  } cases[] = {
      {{"cp", "--no-run", "kal://nosuch", "kal://primary1/a"},
       "Can't parse SOURCE 'kal://nosuch': Couldn't find Container with 'id'=nosuch"},
      {{"cp", "--no-run", "kal://cont1/dir", "kal-cloud://nowhere"},
       "Can't parse DESTINATION 'kal-cloud://nowhere': Couldn't find CloudConnector with 'id'=nowhere"},
  };
  for (const auto& c : cases) {
    const auto r = Kv(c.args);
    // Targets that cannot be resolved end with status 2, like a usage error, while a refusal
    // during the building of the task ends with 1.
    EXPECT_EQ(r.status, 2) << c.last_line;
    // The leading newline makes sure the message is a whole line of its own and not the tail of a
    // longer one.
    EXPECT_TRUE(r.err.ends_with("\n" + c.last_line + "\n")) << r.err;
  }
  // Only calls on tasks are ruled out, as resolving the targets needs requests to the server.
  EXPECT_TRUE(TaskCalls().empty());
}

TEST_F(CopyMove, ThePriorityIsTestedAfterTheTargetsAndBeforeAnyCreation) {
  // Good targets: both resolved on the server, then the priority ends it.
  auto r = Kv({"cp", "--priority", "10", "kal://cont1/dir", "kal://primary1/out"});
  EXPECT_EQ(r.status, 2);
  // The line about the connected user comes first, so the priority is refused after contact,
  // unlike a missing argument.
  EXPECT_TRUE(r.err.ends_with("Connected with user ann\"\nPriority should be 0-9\n")) << r.err;
  EXPECT_TRUE(TaskCalls().empty());
  EXPECT_EQ(server_.JournalFor("/api/v2/containers/cont1").size(), 1u);
  EXPECT_EQ(server_.JournalUnder("/api/v2/pools").size(), 2u);  // the source's name, then the destination's

  // A bad target is told first.
  server_.ClearJournal();
  r = Kv({"cp", "--priority", "-1", "kal://cont1/dir", "kal://nowhere/out"});
  EXPECT_EQ(r.status, 2);
  // Both values are wrong here, since -1 lies outside 0-9, but only the destination is reported.
  // The -1 is read as the value of --priority, not as an option.
  EXPECT_TRUE(r.err.ends_with("\nCan't parse DESTINATION 'kal://nowhere/out': Couldn't find Container with 'id'=nowhere\n"))
      << r.err;
  EXPECT_TRUE(TaskCalls().empty());

  // 9 is sent.
  r = Kv({"cp", "--no-run", "--priority", "9", "kal://cont1/dir", "kal://primary1/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The journal needs no clearing before this run: the one with the bad target created no task, so
  // CreatedBody still finds exactly one.
  EXPECT_EQ(CreatedBody()["options"], nlohmann::json::parse(R"({"priority": 9})"));
}

TEST_F(CopyMove, MetadataMemberOnlyWithTaskOrFilesMetadata) {
  // In "a=1,b=x=y" the comma separates the pairs and the first "=" ends the key, so b becomes
  // "x=y"; the later "a=2" replaces a. "nothing" has no "=" and adds no pair, yet the option still
  // produces an empty files object. --trigger-md alone adds no metadata.
  const struct {
    Args options;
    const char* metadata;  // the member sent, or null when absent
  } cases[] = {
      {{}, nullptr},
      {{"--trigger-md", "t=1"}, nullptr},
      {{"--files-md", "f=1"}, R"({"files": {"f": "1"}})"},
      {{"--task-md", "a=1,b=x=y", "--task-md", "a=2"}, R"({"task": {"a": "2", "b": "x=y"}})"},
      {{"--task-md", "a=1", "--files-md", "nothing"}, R"({"task": {"a": "1"}, "files": {}})"},
  };
  for (const auto& c : cases) {
    server_.ClearJournal();
    Args args{"cp", "--no-run"};
    // The options go in before the paths, because an option after the first path is refused.
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"kal://cont1/dir", "kal://primary1/out"});
    const auto r = Kv(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json body = CreatedBody();
    // A null pointer means the member has to be missing altogether; an empty object would not do.
    if (c.metadata == nullptr) {
      EXPECT_FALSE(body.contains("metadata")) << body.dump();
    } else {
      EXPECT_EQ(body["metadata"], nlohmann::json::parse(c.metadata)) << body.dump();
    }
  }
}

TEST_F(CopyMove, AGivenNameIsSentAsItIsEvenEmpty) {
  for (const std::string name : {"", "my task"}) {
    server_.ClearJournal();
    const auto r = Kv({"cp", "--no-run", "--name", name, "kal://cont1/dir", "kal://primary1/out"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json body = CreatedBody();
    // The body is const, and operator[] on a const object with a missing key is undefined, so the
    // member is checked first with an assertion that stops the test.
    ASSERT_TRUE(body.contains("name")) << body.dump();
    EXPECT_EQ(body["name"], name);
  }
}

TEST_F(CopyMove, StoredDefaultsOfTheCommandApply) {
  // The raw string is split to insert the server's address. The stored alias supplies address and
  // token, so the runs below bypass Kv, which would pass both on the command line.
  dir_.Write("config.json", R"({"version": 1, "aliases": {"default": {"url": ")" + server_.BaseURL() +
                                R"(", "access_token": "tok", "default_flags": {"copy": {"no-run": true, "priority": 5}}}}})");
  auto r = test::RunKvInProcess({"-C", dir_.path(), "cp", "kal://cont1/dir", "kal://primary1/out"},
                                {{"HOME", dir_.path()}}, clock_);
  ASSERT_EQ(r.status, 0) << r.err;
  // The defaults stored under "copy" apply although the command was typed as cp.
  EXPECT_EQ(CreatedBody()["options"], nlohmann::json::parse(R"({"priority": 5})"));
  EXPECT_EQ(TaskCalls().size(), 3u);  // no run

  // move has stored defaults of its own: none here, so it runs.
  server_.ClearJournal();
  r = test::RunKvInProcess({"-C", dir_.path(), "mv", "kal://cont1/dir", "kal://primary1/out"}, {{"HOME", dir_.path()}},
                           clock_);
  ASSERT_EQ(r.status, 0) << r.err;
  // The priority of 5 stored for copy must not reach move, so the options are an empty object.
  EXPECT_EQ(CreatedBody()["options"], nlohmann::json::object());
  EXPECT_EQ(TaskCalls().back(), "PUT /api/v2/tasks/ID/action/run");
}

}  // namespace
}  // namespace kv
