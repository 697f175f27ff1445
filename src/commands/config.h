// The config command group.
#pragma once

#include "src/cli/app.h"

namespace kv::commands {

// Adds config save, config review and config clear-session.
void SetupConfig(cli::App& app);

}  // namespace kv::commands
