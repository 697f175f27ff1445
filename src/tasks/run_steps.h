// The run sequence of an existing task, shared by task run, task status and
// the copy and move commands: run or defer a task, run a deferred run, then
// follow and print the execution. Each takes the values of the run options
// its caller read (see run_flags.h) and uses the connected client; errors from the server are returned with the
// server's own message where it sent one.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "sdk/core/json_value.h"
#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/run_state.h"
#include "src/tasks/node_filter.h"

namespace kv::tasks {

// How an execution is followed: with live progress or not, and the processed
// nodes the progress lists (not in JSON mode, where nothing shows them).
struct FollowOptions {
  bool progress = false;
  NodeFilter nodes = {};
};

// How a task is run: deferred or not, the trigger metadata sent with the run
// (none when absent), then how its execution is followed.
struct RunOptions {
  bool defer = false;
  std::optional<std::map<std::string, sdk::JsonValue>> trigger_metadata = {};
  FollowOptions follow = {};
};

// With defer on: DeferRunTask. Otherwise runs the task (with the trigger
// metadata when there is some) and StatusTask of the new execution. An
// answer without execution id is an error.
std::optional<cli::Failure> RunTask(cli::Context& context, client::RunState& run, const client::SDKClient& connection,
                                    const std::string& task_id, const RunOptions& options);

// Defers a run of the task (with the trigger metadata when there is some)
// and prints its defer id; nothing is run. An answer without defer id is an
// error.
std::optional<cli::Failure> DeferRunTask(cli::Context& context, client::RunState& run,
                                         const client::SDKClient& connection, const std::string& task_id,
                                         const RunOptions& options);

// Runs the deferred run and StatusTask of its execution. An answer without
// execution id is an error.
std::optional<cli::Failure> RunDeferTask(cli::Context& context, client::RunState& run,
                                         const client::SDKClient& connection, const std::string& defer_id,
                                         const FollowOptions& follow);

// With progress on, follows the execution until it ends; then reads it and
// prints it. Succeeds whatever the execution's status. An empty execution id
// is refused: it would address the list of executions.
std::optional<cli::Failure> StatusTask(cli::Context& context, client::RunState& run,
                                       const client::SDKClient& connection, const std::string& execution_id,
                                       const FollowOptions& follow);

}  // namespace kv::tasks
