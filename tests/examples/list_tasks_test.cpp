// The example sdk consumer (examples/list_tasks.cpp) run as a process against
// the simulated server with its demo tasks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fake/sim_demo.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/process_runner.h"

#ifndef LIST_TASKS_BINARY
#error "LIST_TASKS_BINARY must name the example program to run"
#endif

namespace {

using kv::test::Environment;
using kv::test::ProcessResult;

constexpr const char* kToken = "demo-token";

// GoogleTest builds a new fixture for each test, so the server's journal holds only the calls of
// the test that reads it.
class ListTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken(kToken, "testuser");
    server_.WithState([](kvtest::SimState& state) { kvtest::SeedDemo(state, "testuser"); });
    // A value from Start means failure; the fatal assertion in SetUp then keeps the test body from
    // running against a server that is not up.
    ASSERT_FALSE(server_.Start().has_value());
  }

  ProcessResult Run(const std::vector<std::string>& args, const Environment& env = {}) {
    return kv::test::RunProcess(LIST_TASKS_BINARY, args, env);
  }

  kvtest::SimServer server_;
};

// The third case puts the unregistered token "other" in the environment, so it passes only when
// the option wins over the variable.
TEST_F(ListTasks, PrintsTheNamesWithTheAddressAndTokenFromOptionsOrEnvironment) {
  const std::string url = server_.BaseURL();
  const struct {
    const char* name;
    std::vector<std::string> args;
    Environment env;
  } cases[] = {
      {"options", {"--url", url, "--access-token", kToken}, {}},
      {"environment", {}, {{"KV_URL", url}, {"KV_ACCESS_TOKEN", kToken}}},
      {"options before environment", {"--access-token", kToken}, {{"KV_URL", url}, {"KV_ACCESS_TOKEN", "other"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult r = Run(c.args, c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "nightly-backup\nweekly-archive\nrestore-check\n");
  }
  // The three cases share one server and each may list the tasks once: a retry or a second request
  // would push the count past 3.
  EXPECT_EQ(server_.JournalFor("/api/v2/tasks").size(), 3u);
}

// The token "wrong" was never added in SetUp, so the refusal comes from the server, and status 1
// keeps it apart from the 2 of usage errors.
TEST_F(ListTasks, ARefusedCallIsReportedWithTheServersAnswer) {
  ProcessResult r = Run({"--url", server_.BaseURL(), "--access-token", "wrong"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "list-tasks: cannot list tasks: 401 Unauthorized\nanswer: {\"error\":\"Invalid access token.\"}\n");
}

TEST_F(ListTasks, UsageErrorsEndWithStatusTwoBeforeAnyCall) {
  const std::string usage = "usage: list-tasks [--url URL] [--access-token TOKEN]\n";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--access-token", kToken}, "no server address: give --url or set KV_URL"},
      {{"--url", server_.BaseURL()}, "no access token: give --access-token or set KV_ACCESS_TOKEN"},
      {{"--url"}, "--url needs a value"},
      {{"--verbose"}, "unknown option --verbose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The whole of stderr is compared: for a lone --url it is "list-tasks: --url needs a value", a
    // newline, then the usage line.
    EXPECT_EQ(r.err, "list-tasks: " + c.message + "\n" + usage);
  }
  // The case without a token names the running server's address, so a call made before the check
  // would show up here.
  EXPECT_TRUE(server_.Journal().empty());
}

}  // namespace
