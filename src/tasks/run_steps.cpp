/*
 * Sends the run request for a task or a deferred run, then follows and prints what came of it.
 * RunTask and RunDeferTask take the same path: mark the request in run.work, send it, take the
 * execution id from the answer, mark the run as started, and hand over to StatusTask. DeferRunTask
 * stops at a defer id and prints that instead. The marks in run.work must keep their order around
 * each request, since a later failure is told by how far the run had come.
 */
#include "src/tasks/run_steps.h"

#include "sdk/api_task_executions.h"
#include "sdk/api_tasks.h"
#include "src/client/action.h"
#include "src/client/output/output_failure.h"
#include "src/client/output/progress_formatter.h"
#include "src/client/server_error.h"
#include "src/tasks/formatters/defer_formatter.h"
#include "src/tasks/formatters/execution_formatter.h"
#include "src/tasks/formatters/task_formatter.h"
#include "src/tasks/progress/execution_reads.h"

namespace kv::tasks {
namespace {

constexpr const char* kNoExecutionId = "the server accepted the run but its answer holds no execution id";
constexpr const char* kNoDeferId = "the server accepted the deferred run but its answer holds no defer id";

// Sets the trigger metadata when there is some; without it the body is null.
template <class Request>
Request WithTriggerMetadata(const RunOptions& options, Request request) {
  // An empty map still counts as metadata and is sent; only an absent optional skips the call.
  if (options.trigger_metadata) request = request.TaskTriggerMetadata(*options.trigger_metadata);
  return request;
}

// The failure of a run request. A refusal started nothing; any other
// failure (no answer, one that could not be read) may come after the server
// started the run, which the run's failure then names.
cli::Failure RunFailed(client::RunState& run, const sdk::Error& error) {
  // Only a refusal takes back the mark set before sending. After a lost or unreadable answer the
  // mark stays, because the run may exist on the server.
  if (client::IsRefusal(error)) run.work->Refused();
  return client::GetGenericOpenAPIError(error);
}

}  // namespace

std::optional<cli::Failure> RunTask(cli::Context& context, client::RunState& run, const client::SDKClient& connection,
                                    const std::string& task_id, const RunOptions& options) {
  if (options.defer) return DeferRunTask(context, run, connection, task_id, options);
  const auto tasks = connection.Api<sdk::TasksApiService>();
  // Marked before the request goes out: once Execute is called, a failure can no longer prove that
  // nothing was started.
  run.work->SendingRun(task_id);
  auto answer = WithTriggerMetadata(options, tasks.RunTask(connection.ctx, task_id)).Execute();
  if (answer.error) return RunFailed(run, *answer.error);
  const std::string execution_id = answer.result.GetExecutionId();
  // Neither Refused nor Started is called here: the server took the run, but there is no id to
  // name it by, so the sending mark stands.
  if (execution_id.empty()) return sdk::Error(kNoExecutionId);
  // Recorded before StatusTask, so that a failure while following or printing finds the execution
  // id already known.
  run.work->Started(execution_id);
  return StatusTask(context, run, connection, execution_id, options.follow);
}

std::optional<cli::Failure> DeferRunTask(cli::Context& context, client::RunState& run,
                                         const client::SDKClient& connection, const std::string& task_id,
                                         const RunOptions& options) {
  const auto tasks = connection.Api<sdk::TasksApiService>();
  run.work->SendingRun(task_id);
  auto answer = WithTriggerMetadata(options, tasks.DeferRunTask(connection.ctx, task_id)).Execute();
  if (answer.error) return RunFailed(run, *answer.error);
  const std::string defer_id = answer.result.GetDeferId();
  if (defer_id.empty()) return sdk::Error(kNoDeferId);
  // Recorded before printing, so the defer id is not lost to run.work when the output fails.
  // StatusTask is not called, as there is no execution yet.
  run.work->Deferred(defer_id);
  return client::PrintResult(context, run, DeferFormatter(defer_id), kMarshalTaskFailure);
}

std::optional<cli::Failure> RunDeferTask(cli::Context& context, client::RunState& run,
                                         const client::SDKClient& connection, const std::string& defer_id,
                                         const FollowOptions& follow) {
  const auto tasks = connection.Api<sdk::TasksApiService>();
  run.work->SendingDeferredRun(defer_id);
  auto answer = tasks.RunDeferTask(connection.ctx).DeferId(defer_id).Execute();
  if (answer.error) return RunFailed(run, *answer.error);
  const std::string execution_id = answer.result.GetExecutionId();
  if (execution_id.empty()) return sdk::Error(kNoExecutionId);
  // From here on the deferred run is an ordinary execution, followed just as in RunTask.
  run.work->Started(execution_id);
  return StatusTask(context, run, connection, execution_id, follow);
}

std::optional<cli::Failure> StatusTask(cli::Context& context, client::RunState& run,
                                       const client::SDKClient& connection, const std::string& execution_id,
                                       const FollowOptions& follow) {
  // Concerns direct callers only: RunTask and RunDeferTask have already returned on an empty id.
  if (execution_id.empty()) return sdk::Error("no execution id to show");
  const auto executions = connection.Api<sdk::TaskExecutionsApiService>();
  if (follow.progress) {
    // In JSON mode nothing shows the nodes, so they are not listed.
    std::optional<NodeFilter> nodes;
    if (!run.json) nodes = follow.nodes;
    TaskProgressFormatter display(ExecutionProgressReads(executions, execution_id, std::move(nodes)), connection.ctx,
                                  {.clock = run.seams->clock,
                                   .watch_interrupt = run.seams->watch_interrupt,
                                   .start_thread = run.seams->start_thread,
                                   .logger = &run.seams->logger});
    // Blocks until the display ends. An error here returns before the execution is read, so no
    // result is printed after a failed display.
    if (auto error = client::PrintProgress(context.console(), run.seams->env, run.json, display)) {
      // A display stopped by its failed output ends the run as any output
      // that cannot be written does.
      if (auto output = client::OutputFailure(context.console())) return output;
      return *error;
    }
  }
  // Read after the display has ended, so the printed record is newer than the followed progress.
  // Without progress it shows the execution as it is at this moment, finished or not.
  auto answer = executions.ShowTaskExecution(connection.ctx, execution_id).Execute();
  // Not RunFailed: this request only reads, so a refusal of it says nothing about whether the run
  // was started.
  if (answer.error) return client::GetGenericOpenAPIError(*answer.error);
  // The answer's bytes are let go before its execution is shown.
  answer.response.reset();
  return client::PrintResult(context, run, ExecutionFormatter(std::move(answer.result)), kMarshalTaskFailure);
}

}  // namespace kv::tasks
