// The option and action of task list.
#pragma once

#include <string_view>

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/run_state.h"

namespace kv::commands {

namespace flag {
// task list: every user's tasks (administrators only).
inline constexpr cli::Flag<bool> kAll{"all"};
}  // namespace flag

// task list: the tasks as a table.
std::optional<cli::Failure> TasksList(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
