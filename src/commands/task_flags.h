// Options shared by copy, move and task run: the task's options, metadata,
// callbacks and the run options.
#pragma once

#include <string>
#include <vector>

#include "src/cli/option.h"

namespace kv::commands {

// The callback types a task accepts, in order.
const std::vector<std::string>& CallbackTypes();

// priority, recursive, context-uid, context-gid, working-dir, ignore-hidden,
// parallel, overwrite (category OPTIONS).
std::vector<cli::Option> OptionFlags();
// task-md, files-md (category METADATA).
std::vector<cli::Option> MetadataFlags();
// callback (category CALLBACKS).
cli::Option CallbackFlag();
// defer, progress, processed-nodes (EXECUTION), trigger-md (METADATA).
std::vector<cli::Option> RunFlags();

}  // namespace kv::commands
