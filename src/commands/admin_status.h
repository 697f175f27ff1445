// The action of admin status.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// Prints the server's services with their nodes, completed with the expected
// services that are missing (shown as dead).
std::optional<cli::Failure> AdminStatus(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
