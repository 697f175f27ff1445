// The run options that task run, copy and move share: how the run is
// requested and followed, and the trigger metadata.
#pragma once

#include <string_view>
#include <vector>

#include "src/cli/option.h"

namespace kv::tasks {

namespace flag {
inline constexpr std::string_view kDefer = "defer";
inline constexpr std::string_view kProgress = "progress";
inline constexpr std::string_view kProcessedNodes = "processed-nodes";
}  // namespace flag

// defer, progress (on by default), processed-nodes ("error") in category
// EXECUTION, then trigger-md (METADATA).
std::vector<cli::Option> RunFlags();

}  // namespace kv::tasks
