// What kv-testserver --demo seeds, for trying kv by hand and for the main
// job: three tasks with their runs, a container and a primary pool, a log
// and the services, all with times relative to the server's clock.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tests/fake/sim_tasks.h"
#include "tests/fake/sim_time.h"

namespace kvtest {

struct SimState;

// The demo tasks, created by `user`, with fixed ids:
// "65a1b2c3d4e5f60718293a4b" (nightly-backup: its last run, 7 hours ago,
// copied 4 nodes), "65a1b2c3d4e5f60718293a4c" (weekly-archive, never run)
// and "65a1b2c3d4e5f60718293a4d" (restore-check: its last run, 2 hours ago,
// ended in error). A run of nightly-backup or restore-check goes through the
// nodes of its last run, one of restore-check's failing; weekly-archive runs
// TaskState::run.
void SeedDemoTasks(TaskState& tasks, const std::string& user);

// Log entries of every level from trace to error and of several tags, oldest
// first, from five days before `now` to a few minutes before it.
nlohmann::json DemoLogs(SimTime now);

// The services of a whole system but "kafka", every node alive.
nlohmann::json DemoServices();

// The tasks, the container "cont1" (id 11) and the primary pool "primary1"
// (id 7, on NAS), the log and the services, at the tasks area's clock.
void SeedDemo(SimState& state, const std::string& user);

}  // namespace kvtest
