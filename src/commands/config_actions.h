// The actions of config save, config review and config clear-session, each
// registered through client::WithRunState.
#pragma once

#include "src/cli/context.h"
#include "src/cli/outcome.h"
#include "src/client/run_state.h"

namespace kv::commands {

// Writes the current configuration to its file and prints it, secrets masked.
cli::Outcome ConfigSave(cli::Context& context, client::RunState& run);
// Connects with the saved configuration and prints the connection, secrets
// masked.
cli::Outcome ConfigReview(cli::Context& context, client::RunState& run);
// Deletes the stored device-flow session of the selected alias; prints nothing.
cli::Outcome ConfigClearSession(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
