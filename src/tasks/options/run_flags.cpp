#include "src/tasks/options/run_flags.h"

#include <string>

#include "src/tasks/options/task_flags.h"

namespace kv::tasks {

std::vector<cli::Option> RunFlags() {
  const std::string category = "EXECUTION";
  return {
      {.name = std::string(flag::kDefer),
       .usage = "when requesting the run of the task, will defer it for later with an unique ID",
       .category = category,
       .kind = cli::BoolKind{}},
      {.name = std::string(flag::kProgress),
       .usage = "when running the task, display live progress",
       .category = category,
       .kind = cli::BoolKind{true}},
      {.name = std::string(flag::kProcessedNodes),
       .usage = "display the processed nodes. One of (none, `error`, all)",
       .category = category,
       .kind = cli::TextKind{"error"}},
      TriggerMetadataFlag(),
  };
}

}  // namespace kv::tasks
