// The action of config review.
#pragma once

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// Connects with the saved configuration and prints the connection, secrets
// masked.
std::optional<cli::Failure> ConfigReview(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
