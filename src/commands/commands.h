// The command groups of kv; each adds itself to the application.
#pragma once

#include <memory>

#include "src/cli/app.h"
#include "src/utils/clock.h"

namespace kv::commands {

// admin status, admin logs; the time options read "now" from `clock`.
void SetupAdmin(cli::App& app, std::shared_ptr<Clock> clock);
void SetupConfig(cli::App& app);    // config save, config review, config clear-session
void SetupCopyMove(cli::App& app);  // copy (cp), move (mv)
void SetupTask(cli::App& app);      // task list, list-exec, run, status, processed

}  // namespace kv::commands
