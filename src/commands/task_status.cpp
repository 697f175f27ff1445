/*
 * Resolves the argument to an execution with GetExecID, then lets StatusTask show it over the same
 * connection, passing on the follow flags.
 */
#include "src/commands/task_status.h"
#include "src/tasks/exec_id.h"
#include "src/tasks/options/run_flags.h"
#include "src/tasks/run_steps.h"

namespace kv::commands {

std::optional<cli::Failure> TaskStatus(cli::Context& context, client::RunState& run) {
  auto target = tasks::GetExecID(context);
  if (!target) return target.error();
  return tasks::StatusTask(context, run, target->connection, target->execution_id, tasks::ReadFollowFlags(context));
}

}  // namespace kv::commands
