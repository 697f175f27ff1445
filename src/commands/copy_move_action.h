// The action of copy and move: one task built from the arguments and
// options, created on the server with its sources, destination and
// callbacks, then run (or only printed with no-run).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"
#include "sdk/model_task_callback.h"
#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/run_state.h"
#include "src/tasks/targets/task_targets.h"

namespace kv::commands {

namespace flag {
// Only create the task, and print it.
inline constexpr cli::Flag<bool> kNoRun{"no-run"};
// The task's name; a generated one when not given.
inline constexpr cli::Flag<std::string> kName{"name"};
// The task's comment.
inline constexpr cli::Flag<std::string> kComment{"comment"};
}  // namespace flag

// Attaches to the task `task_id`, in this order, each source, the
// destination when there is one, and each callback. The first refused call
// ends it with the server's message (or the call's own error); the later
// calls are not made.
sdk::Status SaveTaskDeps(const client::SDKClient& connection, const std::string& task_id,
                         const tasks::TaskTargets& targets, const std::vector<sdk::TaskCallback>& callbacks);

// copy and move SOURCE... [DESTINATION]. The workflow action sent is the
// command's name, also when it was called by its alias. In order: the
// argument check (the usage failure "Required SOURCE not set", before any
// contact), the connection, the targets resolved and judged, the task's
// settings with the priority test (a usage failure, nothing created), the task's creation, its
// parts (the task deleted again when one is refused), then the run or, with
// no-run, the created task printed.
std::optional<cli::Failure> DoCopyMove(cli::Context& context, client::RunState& run);

}  // namespace kv::commands
