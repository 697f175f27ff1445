// The admin command group: admin status and admin logs.
#pragma once

#include <memory>

#include "src/cli/app.h"
#include "src/utils/clock.h"

namespace kv::commands {

// Adds admin status and admin logs; their time options read "now" from
// `clock`.
void SetupAdmin(cli::App& app, std::shared_ptr<Clock> clock);

}  // namespace kv::commands
