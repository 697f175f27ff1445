// The action of task status.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// task status EXECUTIONID | TASKID: follows (option progress) and prints an
// execution.
std::optional<cli::Failure> TaskStatus(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
