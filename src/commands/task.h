// The task command group.
#pragma once

#include "src/cli/app.h"

namespace kv::commands {

// Adds task list, list-exec, run, status and processed.
void SetupTask(cli::App& app);

}  // namespace kv::commands
