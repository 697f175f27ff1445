// The run options that task run, copy and move share: how the run is
// requested and followed, and the trigger metadata.
#pragma once

#include <string>
#include <vector>

#include "src/cli/context.h"
#include "src/cli/option.h"
#include "src/tasks/run_steps.h"

namespace kv::tasks {

namespace flag {
inline constexpr cli::Flag<bool> kDefer{"defer"};
inline constexpr cli::Flag<bool> kProgress{"progress"};
inline constexpr cli::Flag<std::string> kProcessedNodes{"processed-nodes"};
}  // namespace flag

// defer, progress (on by default), processed-nodes ("error") in category
// EXECUTION, then trigger-md (METADATA).
std::vector<cli::Option> RunFlags();

// The values of the options RunFlags() defines, as the run steps take them.
RunOptions ReadRunFlags(const cli::Context& context);

// How an execution is followed, from the options progress and
// processed-nodes (which task status defines too, with its own defaults).
FollowOptions ReadFollowFlags(const cli::Context& context);

}  // namespace kv::tasks
