// The arguments of copy and move turned into the task's sources and its
// destination, each resolved on the server and judged by the rules drawn
// from the first source.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "sdk/core/context.h"
#include "src/cli/failure.h"
#include "src/tasks/targets/storage_services.h"
#include "src/tasks/targets/task_targets.h"

namespace kv::tasks {

inline constexpr const char* kDestinationMissing = "Required DESTINATION not set";

// Each argument in order is parsed and judged; the last one is the
// destination when the first source's kind takes one. The first failure
// ends it (no server call for the arguments after it), as a usage failure
// that quotes the argument as typed:
//   "Can't parse SOURCE '%s': %s", "Unexpected SOURCE '%s': %s",
//   "Can't parse DESTINATION '%s': %s", "Unexpected DESTINATION '%s': %s",
// and kDestinationMissing when the only argument is a source whose kind
// needs a destination. Memory that ran out while an argument was resolved
// is no fault of the command line: it ends the run as the ordinary failure
// of its error (status 1, a fatal line that says "out of memory").
std::expected<TaskTargets, cli::Failure> GetSourcesAndDestinations(const sdk::Context& ctx,
                                                                   const StorageServices& storage,
                                                                   const std::vector<std::string>& args);

}  // namespace kv::tasks
