// The action of config clear-session.
#pragma once

#include "src/cli/context.h"
#include "src/cli/outcome.h"
#include "src/client/run_state.h"

namespace kv::commands {

// Deletes the stored device-flow session of the selected alias; prints nothing.
cli::Outcome ConfigClearSession(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
