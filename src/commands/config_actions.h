// The actions of config save, config review and config clear-session.
#pragma once

#include "src/cli/context.h"
#include "src/cli/outcome.h"

namespace kv::commands {

// Writes the current configuration to its file and prints it, secrets masked.
cli::Outcome ConfigSave(cli::Context& context);
// Needs the connection step, which is not part of this build yet.
cli::Outcome ConfigReview(cli::Context& context);
// Deletes the stored device-flow session of the selected alias; prints nothing.
cli::Outcome ConfigClearSession(cli::Context& context);

}  // namespace kv::commands
