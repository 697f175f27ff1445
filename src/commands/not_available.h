// The action of a command whose work is not part of this build yet: the
// command keeps its options, so help and parsing work, and its run fails
// with an ordinary error.
#pragma once

#include "src/cli/context.h"
#include "src/cli/outcome.h"

namespace kv::commands {

cli::Outcome NotAvailable(cli::Context& context);

}  // namespace kv::commands
