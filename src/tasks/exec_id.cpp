#include "src/tasks/exec_id.h"

#include "sdk/api_tasks.h"
#include "sdk/model_task_execution.h"
#include "src/client/server_error.h"

namespace kv::tasks {

std::expected<ExecTarget, cli::Failure> GetExecID(cli::Context& context) {
  const auto& args = context.args();
  if (args.empty() || args[0].empty()) {
    return std::unexpected(cli::Failure::Usage("Required EXECUTIONID or TASKID not set"));
  }
  const std::string& id = args[0];
  auto connection = client::NewSDKClient(context);
  if (!connection) return std::unexpected(connection.error());

  auto task = connection->Api<sdk::TasksApiService>().ShowTask(connection->ctx, id).Execute();
  if (task.error) {
    // Only the server's answer that it has no such task makes the id an
    // execution's: any other failure (a refusal, a server fault, an answer
    // cut short, unreadable or past its bound, silence, memory that ran out)
    // says nothing of what the id names, and is the run's failure.
    const sdk::GenericOpenAPIError* api = task.error->AsAPIError();
    if (task.error->IsOutOfMemory() || api == nullptr || api->StatusCode() != 404) {
      return std::unexpected(cli::Failure(client::GetGenericOpenAPIError(*task.error)));
    }
    return ExecTarget{.execution_id = id, .connection = std::move(*connection)};
  }
  auto [last, present] = task.result.GetLastExecutionOk();
  if (!present || last->GetId().empty()) {
    return std::unexpected(cli::Failure::Usage("Task has no last execution"));
  }
  return ExecTarget{.execution_id = last->GetId(), .connection = std::move(*connection)};
}

}  // namespace kv::tasks
