// What the framework adds to the program's command tree: the help option at
// every level, the version option at the application level and the help
// command at every level with sub-commands.
#pragma once

#include "src/cli/app.h"
#include "src/cli/command.h"

namespace kv::cli {

inline constexpr Flag<bool> kHelpOption{"help"};
inline constexpr Flag<bool> kVersionOption{"version"};

// The application level with the framework's options and help command added
// throughout. A name or alias the program already uses at a level is left to
// the program.
Command BuildTree(const App& app);

}  // namespace kv::cli
