// The action of config review.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// Connects with the saved configuration and prints the connection, secrets
// masked. Anonymous, it connects with nothing and sends nothing, and prints
// the alias's address as stored; it still reads the trusted roots, with
// their warning, as a connection does.
std::optional<cli::Failure> ConfigReview(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
