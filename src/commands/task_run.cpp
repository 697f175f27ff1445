/*
 * Starts a run from a single id, choosing by the form of the id between running a task and
 * launching a deferred run.
 */
#include "src/commands/task_run.h"

#include "src/client/connection/sdk_client.h"
#include "src/tasks/options/run_flags.h"
#include "src/tasks/run_steps.h"
#include "src/utils/object_id.h"

namespace kv::commands {

std::optional<cli::Failure> TaskRun(cli::Context& context, client::RunState& run) {
  const auto& args = context.args();
  if (args.empty() || args[0].empty()) return cli::Failure::Usage("Required TASKID or DEFERID not set");
  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();
  const tasks::RunOptions options = tasks::ReadRunFlags(context);
  // The choice is made from the text alone, without asking the server. The deferred branch
  // receives just the follow part of the options.
  if (IsObjectId(args[0])) return tasks::RunTask(context, run, *connection, args[0], options);
  return tasks::RunDeferTask(context, run, *connection, args[0], options.follow);
}

}  // namespace kv::commands
