/*
 * Builds the option list for commands that start a run: three options defined in place under one
 * category, plus the trigger metadata option made by the tasks module.
 */
#include "src/commands/task_flags.h"

#include "src/tasks/task_flags.h"

namespace kv::commands {

std::vector<cli::Option> RunFlags() {
  // Shared by the three options below, so that they carry the same category; TriggerMetadataFlag
  // brings its own.
  const std::string category = "EXECUTION";
  return {
      {.name = "defer",
       .usage = "when requesting the run of the task, will defer it for later with an unique ID",
       .category = category,
       .kind = cli::BoolKind{}},
      {.name = "progress",
       .usage = "when running the task, display live progress",
       .category = category,
       .kind = cli::BoolKind{true}},
      {.name = "processed-nodes",
       .usage = "display the processed nodes. One of (none, `error`, all)",
       .category = category,
       .kind = cli::TextKind{"error"}},
      tasks::TriggerMetadataFlag(),
  };
}

}  // namespace kv::commands
