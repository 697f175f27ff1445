// The options and actions of admin logs and admin status.
#pragma once

#include <string_view>

#include "src/cli/context.h"
#include "src/cli/outcome.h"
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
cli::Outcome AdminLogs(cli::Context& context, client::RunState& run);
// Prints the server's services with their nodes, completed with the expected
// services that are missing (shown as dead).
cli::Outcome AdminStatus(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
