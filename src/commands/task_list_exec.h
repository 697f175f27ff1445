// The action of task list-exec.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// task list-exec TASKID: the task's executions.
std::optional<cli::Failure> TaskExecList(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
