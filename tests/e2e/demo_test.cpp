// kv against the records kv-testserver --demo seeds, as a new user meets
// them: a first copy between the seeded container and primary pool.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/fake/sim_demo.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs one cp in process against a simulated server, then checks both sides: what kv printed, and
// the parts of the task the server recorded. The printed status shows the run was followed to its
// end; the recorded parts show how each argument was resolved.
TEST(Demo, ACopyFromTheSeededContainerToTheSeededPoolRunsToItsEnd) {
  kvtest::SimServer server;
  server.AddToken("demo-token", "testuser");
  server.WithState([](kvtest::SimState& state) { kvtest::SeedDemo(state, "testuser"); });
  ASSERT_EQ(server.Start(), std::nullopt);
  kv::test::TempDir home("kv-demo");

  const kv::test::KvRunResult r = kv::test::RunKvInProcess(
      {"--url", server.BaseURL(), "--access-token", "demo-token", "cp", "cont1/reports", "kal://primary1/archive"},
      {{"HOME", home.path()}, {"TZ", "UTC"}}, std::make_shared<kv::test::FakeClock>());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("      Status: done\n"), std::string::npos) << r.out;

  kvtest::TaskParts parts;
  server.WithState([&parts](kvtest::SimState& state) {
    // A failed ASSERT here leaves only the lambda, with parts still empty; the size checks below
    // then stop the test before anything is indexed.
    ASSERT_EQ(state.task_creation.parts.size(), 1u);
    parts = state.task_creation.parts.begin()->second;
  });
  ASSERT_EQ(parts.sources.size(), 1u);
  EXPECT_EQ(parts.sources[0]["type"], "container");
  ASSERT_EQ(parts.destinations.size(), 1u);
  // The argument names the pool only as primary1, so kv must have looked up its id, while
  // node_path keeps the whole address.
  EXPECT_EQ(parts.destinations[0]["pool_id"], 7);
  EXPECT_EQ(parts.destinations[0]["node_path"], "kal://primary1/archive");
}

}  // namespace
