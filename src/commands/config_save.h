// The action of config save.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// Writes the current configuration to its file and prints it, secrets masked.
std::optional<cli::Failure> ConfigSave(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
