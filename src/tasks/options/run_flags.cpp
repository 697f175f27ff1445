/*
 * Defines the options for requesting and following a run, and reads their parsed values back
 * through the same handles into the structures the run steps take.
 */
#include "src/tasks/options/run_flags.h"

#include <string>

#include "src/tasks/node_filter.h"
#include "src/tasks/options/task_flags.h"
#include "src/tasks/options/task_metadata.h"

namespace kv::tasks {

std::vector<cli::Option> RunFlags() {
  const std::string category = "EXECUTION";
  return {
      flag::kDefer.Define(
          {.usage = "when requesting the run of the task, will defer it for later with an unique ID",
           .category = category}),
      flag::kProgress.Define({.usage = "when running the task, display live progress", .category = category}, true),
      flag::kProcessedNodes.Define(
          {.usage = "display the processed nodes. One of (none, `error`, all)", .category = category}, "error"),
      TriggerMetadataFlag(),
  };
}

RunOptions ReadRunFlags(const cli::Context& context) {
  // The trigger metadata stays absent unless it was given, while progress and processed-nodes fall
  // back to their defined defaults.
  return {.defer = context.Get(flag::kDefer),
          .trigger_metadata = GetMetadata(context, flag::kTriggerMd),
          .follow = ReadFollowFlags(context)};
}

FollowOptions ReadFollowFlags(const cli::Context& context) {
  // An unknown word is not rejected here; NodeFilterFor turns it into a limit of 0, as it does
  // "none".
  return {.progress = context.Get(flag::kProgress), .nodes = NodeFilterFor(context.Get(flag::kProcessedNodes))};
}

}  // namespace kv::tasks
