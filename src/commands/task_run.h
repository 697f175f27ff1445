// The action of task run.
#pragma once

#include "src/cli/context.h"
#include "src/cli/outcome.h"
#include "src/client/run_state.h"

namespace kv::commands {

// task run TASKID | DEFERID: a task id (an object id) runs or defers the
// task, anything else runs a deferred run.
cli::Outcome TaskRun(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
