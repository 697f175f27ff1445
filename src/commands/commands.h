// The command groups of kv; each adds itself to the application.
#pragma once

#include "src/cli/app.h"

namespace kv::commands {

void SetupAdmin(cli::App& app);     // admin status, admin logs
void SetupConfig(cli::App& app);    // config save, config review, config clear-session
void SetupCopyMove(cli::App& app);  // copy (cp), move (mv)
void SetupTask(cli::App& app);      // task list, list-exec, run, status, processed

}  // namespace kv::commands
