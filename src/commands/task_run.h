// The action of task run.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// task run TASKID | DEFERID: a task id (an object id) runs or defers the
// task, anything else runs a deferred run.
std::optional<cli::Failure> TaskRun(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
