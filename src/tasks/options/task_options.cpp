#include "src/tasks/options/task_options.h"

#include "src/tasks/options/task_flags.h"

namespace kv::tasks {

std::expected<sdk::TaskOptions, cli::Failure> GetOptions(const cli::Context& context) {
  sdk::TaskOptions options;
  bool priority_out_of_range = false;
  if (context.IsSet(flag::kPriority)) {
    std::int64_t priority = context.Int64(flag::kPriority);
    if (priority < 0 || priority > 9) {
      priority_out_of_range = true;
    } else {
      options.SetPriority(static_cast<float>(priority));
    }
  }
  if (context.IsSet(flag::kRecursive)) options.SetRecursive(context.Bool(flag::kRecursive));
  if (context.IsSet(flag::kContextUid)) options.SetContextUid(context.Int64(flag::kContextUid));
  if (context.IsSet(flag::kContextGid)) options.SetContextGid(context.Int64(flag::kContextGid));
  if (context.IsSet(flag::kWorkingDir)) options.SetWorkingDir(context.Text(flag::kWorkingDir));
  if (context.IsSet(flag::kIgnoreHidden)) options.SetIgnoreHidden(context.Bool(flag::kIgnoreHidden));
  if (context.IsSet(flag::kParallel)) options.SetParallel(static_cast<float>(context.Int64(flag::kParallel)));
  if (context.IsSet(flag::kOverwrite)) options.SetOverwrite(context.Bool(flag::kOverwrite));
  if (priority_out_of_range) return std::unexpected(cli::Failure::Usage(kPriorityRangeError));
  return options;
}

}  // namespace kv::tasks
