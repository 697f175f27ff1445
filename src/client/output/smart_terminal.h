// Whether a stream that is a terminal takes control sequences: colours and
// cursor moves. A terminal whose TERM is "dumb" shows plain text only, so it
// is written to as a pipe is.
#pragma once

#include "src/cli/option_set.h"

namespace kv::client {

// True when `is_terminal` and the environment's TERM is not "dumb".
bool SmartTerminal(bool is_terminal, const cli::EnvLookup& env);

}  // namespace kv::client
