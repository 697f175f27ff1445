/*
 * Prints the nodes that an execution has processed, narrowed by the processed-nodes option.
 * GetExecID turns the argument into an execution id and also hands over the connection it opened,
 * which the node request then reuses.
 */
#include "src/commands/task_processed.h"

#include "sdk/api_task_executions.h"
#include "src/client/action.h"
#include "src/client/server_error.h"
#include "src/client/take_field.h"
#include "src/tasks/exec_id.h"
#include "src/tasks/formatters/processed_nodes_formatter.h"
#include "src/tasks/node_filter.h"
#include "src/tasks/options/run_flags.h"

namespace kv::commands {

std::optional<cli::Failure> TaskProcessedNodes(cli::Context& context, client::RunState& run) {
  // May already have sent a task lookup; its usage and lookup failures are passed on unchanged.
  auto target = tasks::GetExecID(context);
  if (!target) return target.error();
  // Refers into target, which must therefore stay alive and unmoved until the request is done.
  const client::SDKClient& connection = target->connection;
  const auto filter = tasks::NodeFilterFor(context.Get(tasks::flag::kProcessedNodes));
  const auto executions = connection.Api<sdk::TaskExecutionsApiService>();
  auto answer = tasks::ProcessedNodesRequest(executions, connection.ctx, target->execution_id, filter).Execute();
  if (answer.error) return client::GetGenericOpenAPIError(*answer.error);
  answer.response.reset();  // the answer's bytes are let go before its records are shown
  return client::PrintResult(context, run,
                             tasks::ProcessedNodesFormatter(client::TakeField(answer.result.GetTaskNodesOk())),
                             tasks::kMarshalNodeFailure);
}

}  // namespace kv::commands
