// The actions of the task commands.
#pragma once

#include <string_view>

#include "src/cli/context.h"
#include "src/cli/outcome.h"
#include "src/client/run_state.h"

namespace kv::commands {

namespace flag {
// task list: every user's tasks (administrators only).
inline constexpr std::string_view kAll = "all";
}  // namespace flag

// task list: the tasks as a table.
cli::Outcome TasksList(cli::Context& context, client::RunState& run);
// task list-exec TASKID: the task's executions.
cli::Outcome TaskExecList(cli::Context& context, client::RunState& run);
// task run TASKID | DEFERID: a task id (an object id) runs or defers the
// task, anything else runs a deferred run.
cli::Outcome TaskRun(cli::Context& context, client::RunState& run);
// task status EXECUTIONID | TASKID: follows (option progress) and prints an
// execution.
cli::Outcome TaskStatus(cli::Context& context, client::RunState& run);
// task processed EXECUTIONID | TASKID: the execution's processed nodes.
cli::Outcome TaskProcessedNodes(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
