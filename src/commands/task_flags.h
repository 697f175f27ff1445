// The run options that copy, move and task run share.
#pragma once

#include <vector>

#include "src/cli/option.h"

namespace kv::commands {

// defer, progress, processed-nodes (EXECUTION), trigger-md (METADATA).
std::vector<cli::Option> RunFlags();

}  // namespace kv::commands
