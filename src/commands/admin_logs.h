// The options and action of admin logs.
#pragma once

#include <string_view>

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

// The options of admin logs.
namespace flag {
inline constexpr std::string_view kSince = "since";
inline constexpr std::string_view kUntil = "until";
inline constexpr std::string_view kTag = "tag";
inline constexpr std::string_view kLevel = "level";
}  // namespace flag

// Prints the server's log entries chosen by the options, last entry first.
std::optional<cli::Failure> AdminLogs(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
