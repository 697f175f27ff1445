// The kv application: its options, commands and before-hook, and one whole
// run of the program.
#pragma once

#include <string>
#include <vector>

#include "src/cli/app.h"
#include "src/cli/option_set.h"
#include "src/utils/console.h"
#include "src/utils/logger.h"

namespace kv::commands {

inline constexpr const char* kVersion = "2.0.7";

// `name` is shown in help and version output; `default_config_dir` is the
// default of the option config-dir.
cli::App BuildApp(std::string name, std::string default_config_dir);

// Runs kv with `args` (without the program's name) and gives the exit status.
// An ordinary error ends in the fatal line "Can't run KV", which calls `exit`
// with status 1 (std::exit in the program; a recorder in tests).
int RunKv(std::string name, const std::vector<std::string>& args, Console& console, const cli::EnvLookup& env,
          ExitFunction exit);

}  // namespace kv::commands
