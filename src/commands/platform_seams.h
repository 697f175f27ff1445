// The seams of a real run: the process's environment, the system clock,
// libcurl clients, xdg-open, SIGINT and $TMPDIR.
#pragma once

#include "src/utils/seams.h"

namespace kv::commands {

// `console` and `logger` must outlive the run; the logger writes to the
// console.
Seams PlatformSeams(Console& console, Logger& logger);

}  // namespace kv::commands
