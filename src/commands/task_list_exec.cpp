/*
 * Fetches the executions of one task and prints them through ExecutionsFormatter. A failure at any
 * step is returned at once, so nothing is printed from a partial answer.
 */
#include "src/commands/task_list_exec.h"

#include "sdk/api_task_executions.h"
#include "src/client/action.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/server_error.h"
#include "src/client/take_field.h"
#include "src/tasks/formatters/executions_formatter.h"
#include "src/tasks/formatters/task_formatter.h"

namespace kv::commands {

std::optional<cli::Failure> TaskExecList(cli::Context& context, client::RunState& run) {
  const auto& args = context.args();
  // Checked before connecting, so a missing id costs no request. The second test catches an
  // argument given as an empty string.
  if (args.empty() || args[0].empty()) return cli::Failure::Usage("Required TASKID not set");
  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();
  auto answer =
      connection->Api<sdk::TaskExecutionsApiService>().IndexTaskExecutionsByTask(connection->ctx, args[0]).Execute();
  if (answer.error) return client::GetGenericOpenAPIError(*answer.error);
  answer.response.reset();  // the answer's bytes are let go before its records are shown
  // A failed JSON write is reported with the same message as for tasks.
  return client::PrintResult(context, run,
                             tasks::ExecutionsFormatter(client::TakeField(answer.result.GetTaskExecutionsOk())),
                             tasks::kMarshalTaskFailure);
}

}  // namespace kv::commands
