#include "src/commands/copy_move_action.h"

#include <new>
#include <optional>
#include <utility>

#include "sdk/api_task_callbacks.h"
#include "sdk/api_task_destinations.h"
#include "sdk/api_task_sources.h"
#include "sdk/api_tasks.h"
#include "sdk/core/excerpt.h"
#include "src/client/action.h"
#include "src/client/server_error.h"
#include "src/tasks/formatters/task_formatter.h"
#include "src/tasks/options/callback_option.h"
#include "src/tasks/options/run_flags.h"
#include "src/tasks/options/task_flags.h"
#include "src/tasks/options/task_metadata.h"
#include "src/tasks/options/task_options.h"
#include "src/tasks/run_steps.h"
#include "src/tasks/targets/sources_and_destination.h"
#include "src/tasks/targets/storage_services.h"
#include "src/tasks/targets/target_body.h"
#include "src/tasks/targets/task_name.h"
#include "src/tasks/targets/workflow_type.h"

namespace kv::commands {
namespace {

constexpr const char* kSourceMissing = "Required SOURCE not set";
constexpr const char* kNoTaskId =
    "the server created the task but its answer holds no task id: its sources and destination cannot be attached";
constexpr const char* kTaskLeft = "Can't delete the incomplete task, it stays on the server";

// The task as the command sends it: name, comment, workflow type and action.
// A name drawn from the targets takes a pool's name out of its record (see
// GenerateName).
sdk::Task NewTask(const cli::Context& context, tasks::TaskTargets& targets) {
  sdk::Task task;
  task.SetWorkflowType(tasks::GetWorkflowType(targets));
  // An empty name given on the command line is sent as it is.
  task.SetName(context.IsSet(flag::kName) ? context.Get(flag::kName) : tasks::GenerateName(targets));
  task.SetComment(context.Get(flag::kComment));
  task.SetWorkflowAction(context.command().name);
  return task;
}

// The task's metadata when task-md or files-md is given, each map only when
// its option is.
std::optional<sdk::TaskMetadata> Metadata(const cli::Context& context) {
  auto task = tasks::GetMetadata(context, tasks::flag::kTaskMd);
  auto files = tasks::GetFilesMetadata(context, tasks::flag::kFilesMd);
  if (!task && !files) return std::nullopt;
  sdk::TaskMetadata metadata;
  if (task) metadata.SetTask(std::move(*task));
  if (files) metadata.SetFiles(std::move(*files));
  return metadata;
}

// Deletes a task whose parts could not all be attached. A failed deletion
// is told as a warning naming the task; the failure that led here is the
// one the command ends with.
void DeleteIncompleteTask(const client::SDKClient& connection, client::RunState& run, const std::string& task_id) {
  const auto tasks = connection.Api<sdk::TasksApiService>();
  auto deleted = tasks.DestroyTask(connection.ctx, task_id).Execute();
  if (!deleted.error) {
    run.work->Deleted();
  } else {
    run.seams->logger.Warning(kTaskLeft,
                        {{"task_id", sdk::Excerpt(task_id)}, {"error", client::GetGenericOpenAPIError(*deleted.error).Text()}});
  }
}

}  // namespace

sdk::Status SaveTaskDeps(const client::SDKClient& connection, const std::string& task_id,
                         const tasks::TaskTargets& targets, const std::vector<sdk::TaskCallback>& callbacks) {
  const auto sources = connection.Api<sdk::TaskSourcesApiService>();
  for (const sdk::TaskSource& source : targets.sources) {
    auto answer = sources.CreateTaskSource(connection.ctx, task_id).TaskSourceBody(tasks::ToSourceUp(source)).Execute();
    if (answer.error) return client::GetGenericOpenAPIError(*answer.error);
  }
  if (targets.destination) {
    const auto destinations = connection.Api<sdk::TaskDestinationsApiService>();
    auto answer = destinations.CreateTaskDestination(connection.ctx, task_id)
                      .TaskDestinationBody(tasks::ToDestinationUp(*targets.destination))
                      .Execute();
    if (answer.error) return client::GetGenericOpenAPIError(*answer.error);
  }
  const auto task_callbacks = connection.Api<sdk::TaskCallbacksApiService>();
  for (const sdk::TaskCallback& callback : callbacks) {
    auto answer = task_callbacks.CreateTaskCallback(connection.ctx, task_id).TaskCallbackBody(callback).Execute();
    if (answer.error) return client::GetGenericOpenAPIError(*answer.error);
  }
  return std::nullopt;
}

std::optional<cli::Failure> DoCopyMove(cli::Context& context, client::RunState& run) {
  if (context.args().empty()) return cli::Failure::Usage(kSourceMissing);
  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();

  auto targets = tasks::GetSourcesAndDestinations(connection->ctx, tasks::StorageServices(connection->client.get()),
                                                  context.args());
  if (!targets) return targets.error();
  sdk::Task task = NewTask(context, *targets);
  // The priority is tested only now, after the targets were resolved.
  auto options = tasks::GetOptions(context, tasks::flag::kTaskOptions);
  if (!options) return options.error();
  task.SetOptions(std::move(*options));
  const tasks::Callbacks callbacks = tasks::GetCallbacks(context, tasks::flag::kCallback).value_or(tasks::Callbacks{});
  if (auto metadata = Metadata(context)) task.SetMetadata(std::move(*metadata));

  const auto task_service = connection->Api<sdk::TasksApiService>();
  // Kept as a failure would quote it: a name drawn from a long pool name is
  // not copied whole.
  if (const auto [name, has_name] = task.GetNameOk(); has_name && name != nullptr) {
    run.work->SendingTask(sdk::Excerpt(*name));
  }
  auto created = task_service.CreateTask(connection->ctx).TaskBody(std::move(task)).Execute();
  if (created.error) {
    if (client::IsRefusal(*created.error)) run.work->Refused();
    return client::GetGenericOpenAPIError(*created.error);
  }
  task = std::move(created.result);
  const std::string task_id = task.GetId();
  // Without an id there is no task to attach the parts to: their paths
  // would hold an empty id.
  if (task_id.empty()) return sdk::Error(kNoTaskId);
  run.work->Created(task_id);

  sdk::Status attached;
  try {
    attached = SaveTaskDeps(*connection, task_id, *targets, callbacks);
  } catch (const std::bad_alloc&) {
    // Memory that ran out while the parts were attached leaves the task
    // incomplete as a failed request does: it is removed, then the run ends
    // as out of memory.
    DeleteIncompleteTask(*connection, run, task_id);
    throw;
  }
  if (attached) {
    DeleteIncompleteTask(*connection, run, task_id);
    return std::move(*attached);
  }
  if (!context.Get(flag::kNoRun)) {
    return tasks::RunTask(context, run, *connection, task_id, tasks::ReadRunFlags(context));
  }
  return client::PrintResult(context, run, tasks::TaskFormatter(std::move(task)), tasks::kMarshalTaskFailure);
}

}  // namespace kv::commands
