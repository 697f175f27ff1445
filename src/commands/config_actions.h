// The actions of config save, config review and config clear-session.
#pragma once

#include "src/cli/context.h"
#include "src/cli/outcome.h"

namespace kv::commands {

// Writes the current configuration to its file and prints it, secrets masked.
cli::Outcome ConfigSave(cli::Context& context);
// Connects with the saved configuration and prints the connection, secrets
// masked.
cli::Outcome ConfigReview(cli::Context& context);
// Deletes the stored device-flow session of the selected alias; prints nothing.
cli::Outcome ConfigClearSession(cli::Context& context);

}  // namespace kv::commands
