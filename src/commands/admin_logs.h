// The options and action of admin logs.
#pragma once

#include <string>
#include <vector>

#include "sdk/core/date_time.h"

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// The options of admin logs.
namespace flag {
inline constexpr cli::Flag<sdk::DateTime> kSince{"since"};
inline constexpr cli::Flag<sdk::DateTime> kUntil{"until"};
inline constexpr cli::Flag<std::vector<std::string>> kTag{"tag"};
inline constexpr cli::Flag<std::string> kLevel{"level"};
}  // namespace flag

// Prints the server's log entries chosen by the options, last entry first.
std::optional<cli::Failure> AdminLogs(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
