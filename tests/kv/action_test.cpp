/*
 * Checks how an action's outcome becomes an exit status and error text. Each table row takes the
 * same path: WithRunState wraps the action, cli::Run runs the app without arguments, and
 * commands::ExitStatus turns the result into a status. The console's error text is then compared
 * whole.
 */
#include "src/client/action.h"

#include <gtest/gtest.h>

#include "src/cli/app.h"
#include "src/commands/exit_status.h"
#include "tests/support/test_seams.h"

namespace kv::client {
namespace {

struct Result {
  int status = 0;
  std::string err;
};

// Runs an application whose only action is `action`, with the run state
// attached as kv attaches it (or without, when `attach` is false), and ends
// it as kv does.
Result RunAction(RunAction action, bool attach = true) {
  TestConsole console;
  Logger logger(console);
  cli::App app{.name = "kv", .action = WithRunState(std::move(action))};
  cli::Runtime runtime{.console = console};
  const Seams seams = test::QuietSeams(console, logger);
  // RunState holds a pointer to the seams, so they must outlive the run below.
  if (attach) runtime.data = RunState{.seams = &seams};
  Result r;
  r.status = commands::ExitStatus(cli::Run(app, {}, runtime), logger);
  // Read after ExitStatus, so that whatever it logs is included.
  r.err = console.ErrText();
  return r;
}

TEST(ActionTest, EachWayOfEndingGivesItsLineAndStatus) {
  const struct {
    const char* name;
    // Qualified because the helper function RunAction above hides the type of the same name here.
    client::RunAction action;
    // False only in the last row, whose action would succeed: its status 1 comes from the missing
    // state alone.
    bool attach;
    int status;
    std::string err;
  } cases[] = {
      {"success", [](cli::Context&, RunState&) -> std::optional<cli::Failure> { return {}; }, true, 0, ""},
      {"usage fault", [](cli::Context&, RunState&) { return cli::Failure::Usage("Required TASKID not set"); }, true, 2,
       "Required TASKID not set\n"},
      {"fatal with the error",
       [](cli::Context&, RunState& run) { return Fatal(run, "Can't list tasks", sdk::Error("500 Internal")); }, true, 1,
       "level=fatal msg=\"Can't list tasks\" error=\"500 Internal\"\n"},
      {"fatal with fields", [](cli::Context&, RunState& run) { return Fatal(run, "Can't go", LogFields{{"id", "7"}}); }, true, 1,
       "level=fatal msg=\"Can't go\" id=7\n"},
      {"plain error",
       [](cli::Context&, RunState&) -> std::optional<cli::Failure> { return sdk::Error("no such alias"); }, true, 1,
       "level=fatal msg=\"Can't run KV\" error=\"no such alias\"\n"},
      {"no run state", [](cli::Context&, RunState&) -> std::optional<cli::Failure> { return {}; }, false, 1,
       "level=fatal msg=\"Can't run KV\" error=\"kv's run state is missing\"\n"},
  };
  for (const auto& c : cases) {
    Result r = RunAction(c.action, c.attach);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

}  // namespace
}  // namespace kv::client
