// The kv application: its options, commands and before-hook, and one whole
// run of the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/cli/app.h"
#include "src/cli/option_set.h"
#include "src/utils/clock.h"
#include "src/utils/console.h"
#include "src/utils/logger.h"
#include "src/utils/seams.h"

namespace kv::commands {

// `name` is shown in help and version output; `default_config_dir` is the
// default of the option config-dir; options that read "now" read `clock`.
cli::App BuildApp(std::string name, std::string default_config_dir, std::shared_ptr<Clock> clock = SystemClock());

// Runs kv with `args` (without the program's name) and gives the exit status
// (see ExitStatus); a run whose result could not be written to standard
// output has failed, and so has one that an exception ended (status 1, the
// fatal line with its text). Everything the run takes from outside comes
// from `seams` (tests pass fakes).
int RunKv(std::string name, const std::vector<std::string>& args, const Seams& seams);

}  // namespace kv::commands
