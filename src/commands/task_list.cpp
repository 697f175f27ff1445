#include "src/commands/task_list.h"

#include "sdk/api_tasks.h"
#include "src/client/action.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/take_field.h"
#include "src/tasks/formatters/task_formatter.h"
#include "src/tasks/formatters/tasks_formatter.h"

namespace kv::commands {

std::optional<cli::Failure> TasksList(cli::Context& context, client::RunState& run) {
  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();
  auto answer =
      connection->Api<sdk::TasksApiService>().IndexTasks(connection->ctx).All(context.Get(flag::kAll)).Execute();
  // The error's own text: no server message is looked for.
  if (answer.error) return client::Fatal(run, "Can't list tasks", *answer.error);
  answer.response.reset();  // the answer's bytes are let go before its records are shown
  return client::PrintResult(context, run, tasks::TasksFormatter(client::TakeField(answer.result.GetTasksOk())),
                             tasks::kMarshalTaskFailure);
}

}  // namespace kv::commands
