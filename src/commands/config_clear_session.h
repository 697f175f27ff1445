// The action of config clear-session.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// Deletes the stored device-flow session of the selected alias; prints nothing.
std::optional<cli::Failure> ConfigClearSession(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
