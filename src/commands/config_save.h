// The action of config save.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// Writes the current configuration to its file, with the aliases the file
// held and the selected alias, and prints what it wrote, secrets masked. The
// file is read again under its lock (Configuration::Lock), so runs saving at
// the same time take turns and each keeps the others' aliases.
std::optional<cli::Failure> ConfigSave(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
