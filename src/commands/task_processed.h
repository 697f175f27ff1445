// The action of task processed.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// task processed EXECUTIONID | TASKID: the execution's processed nodes.
std::optional<cli::Failure> TaskProcessedNodes(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
