// The copy (cp) and move (mv) commands.
#pragma once

#include "src/cli/app.h"

namespace kv::commands {

// Adds copy (cp) and move (mv).
void SetupCopyMove(cli::App& app);

}  // namespace kv::commands
