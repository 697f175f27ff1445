// The task's options for the server's mover, read back from the options of
// the command.
#pragma once

#include <expected>

#include "sdk/model_task_options.h"
#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/tasks/options/task_flags.h"

namespace kv::tasks {

inline constexpr const char* kPriorityRangeError = "Priority should be 0-9";

// Reads the task's options for the mover through `flags`, the handles
// OptionFlags() defined them with. Only the options given on this run (on the command line or from the
// alias's stored defaults) fill their member; an on/off option given as off
// sends false. A priority outside 0..9 is the usage failure
// kPriorityRangeError.
std::expected<sdk::TaskOptions, cli::Failure> GetOptions(const cli::Context& context,
                                                         const TaskOptionFlags& flags);

}  // namespace kv::tasks
