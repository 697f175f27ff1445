// The run sequence of an existing task, shared by task run, task status and
// the copy and move commands: run or defer a task, run a deferred run, then
// follow and print the execution. Each reads the run options (defer,
// progress, processed-nodes, trigger-md) from the command's context and
// uses the connected client; errors from the server are returned with the
// server's own message where it sent one.
#pragma once

#include <string>

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/run_state.h"

namespace kv::tasks {

// With the option defer on: DeferRunTask. Otherwise runs the task (with the
// trigger metadata when trigger-md is given on this run) and StatusTask of
// the new execution. An answer without execution id is an error.
std::optional<cli::Failure> RunTask(cli::Context& context, client::RunState& run, const client::SDKClient& connection,
                                    const std::string& task_id);

// Defers a run of the task and prints its defer id; nothing is run. An
// answer without defer id is an error.
std::optional<cli::Failure> DeferRunTask(cli::Context& context, client::RunState& run,
                                         const client::SDKClient& connection, const std::string& task_id);

// Runs the deferred run and StatusTask of its execution. An answer without
// execution id is an error.
std::optional<cli::Failure> RunDeferTask(cli::Context& context, client::RunState& run,
                                         const client::SDKClient& connection, const std::string& defer_id);

// With the option progress on, follows the execution until it ends; then
// reads it and prints it. Succeeds whatever the execution's status. An
// empty execution id is refused: it would address the list of executions.
std::optional<cli::Failure> StatusTask(cli::Context& context, client::RunState& run,
                                       const client::SDKClient& connection, const std::string& execution_id);

}  // namespace kv::tasks
