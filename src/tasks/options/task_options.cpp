/*
 * Copies the options set on this run into the object sent to the server and leaves the other
 * members unset, so an option not given differs from one given as off or 0.
 */
#include "src/tasks/options/task_options.h"

namespace kv::tasks {

std::expected<sdk::TaskOptions, cli::Failure> GetOptions(const cli::Context& context,
                                                         const TaskOptionFlags& flags) {
  sdk::TaskOptions options;
  bool priority_out_of_range = false;
  if (context.IsSet(flags.priority)) {
    std::int64_t priority = context.Get(flags.priority);
    if (priority < 0 || priority > 9) {
      // Only noted here; the failure is returned once the other options have been read, and the
      // filled object is then dropped.
      priority_out_of_range = true;
    } else {
      options.SetPriority(static_cast<float>(priority));
    }
  }
  if (context.IsSet(flags.recursive)) options.SetRecursive(context.Get(flags.recursive));
  if (context.IsSet(flags.context_uid)) options.SetContextUid(context.Get(flags.context_uid));
  if (context.IsSet(flags.context_gid)) options.SetContextGid(context.Get(flags.context_gid));
  if (context.IsSet(flags.working_dir)) options.SetWorkingDir(context.Get(flags.working_dir));
  if (context.IsSet(flags.ignore_hidden)) options.SetIgnoreHidden(context.Get(flags.ignore_hidden));
  // The member is a float, which holds whole numbers exactly up to 16777216; a larger count may be
  // rounded.
  if (context.IsSet(flags.parallel)) options.SetParallel(static_cast<float>(context.Get(flags.parallel)));
  if (context.IsSet(flags.overwrite)) options.SetOverwrite(context.Get(flags.overwrite));
  if (priority_out_of_range) return std::unexpected(cli::Failure::Usage(kPriorityRangeError));
  return options;
}

}  // namespace kv::tasks
