// Routes of the tasks area. The operations that need the API key answer 401
// without valid credentials; the run by defer id, the execution read and the
// processed-node listing are served without credentials.
#include "tests/fake/sim_tasks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "tests/fake/sim_filter.h"
#include "tests/fake/sim_form.h"
#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

constexpr std::string_view kApi = "/api/v2";
// A step is final when any of these bits is set: progress 0x4 leaves nothing under the mask, 0x20
// does. Both the stamping of the finish and its display test this mask, so they have to agree on
// it.
constexpr int32_t kFinalMask = 0x20 | 0x80 | 0x100;

std::string Route(std::string_view path) { return std::string(kApi) + std::string(path); }

// The error records of the operations.
SimResponse DataManagementError(int status, const std::string& detail) {
  return JsonResponse(status, {{"code", status}, {"detail", detail}, {"status", status == 404 ? "Not Found" : "Error"}});
}

enum class ErrorModel { kModelError, kDataManagementError };

// Operations differ in the shape of their error record. In this area the run, defer and
// run-by-defer handlers use the data management shape and the others the model one.
SimResponse ErrorAnswer(ErrorModel model, int status, const std::string& text) {
  return model == ErrorModel::kModelError ? ModelErrorResponse(status, {text}) : DataManagementError(status, text);
}

// The scripted failure of an operation, if any.
std::optional<SimResponse> ScriptedFailure(const TaskState& tasks, const std::string& operation, ErrorModel model) {
  auto it = tasks.knobs.failures.find(operation);
  if (it == tasks.knobs.failures.end()) return std::nullopt;
  return ErrorAnswer(model, it->second, operation + " failed as scripted");
}

std::map<std::string, std::string> Query(const SimRequest& request) {
  // A query that cannot be parsed counts as empty, so its parameters are treated as absent and the
  // request is not refused.
  return ParseForm(request.query).value_or(std::map<std::string, std::string>{});
}

nlohmann::json TaskRecord(const TaskState& tasks, const SimTask& task) {
  nlohmann::json record = task.record;
  // The last id is the newest execution. It is rendered without its task, since the result is
  // itself placed inside the task's record. Only the copy is changed, and the execution does not
  // advance.
  if (!task.executions.empty()) {
    auto it = tasks.executions.find(task.executions.back());
    if (it != tasks.executions.end()) record["last_execution"] = ExecutionRecord(it->second, nullptr);
  }
  return record;
}

// GET /tasks: every task with all=true, else the signed-in user's.
SimResponse IndexTasks(SimState& state, const SimRequest& request) {
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  if (auto failure = ScriptedFailure(state.tasks, "IndexTasks", ErrorModel::kModelError)) return *failure;
  // Query returns a temporary map, so indexing a missing key just gives an empty string, which
  // means false here.
  const bool all = Query(request)["all"] == "true";
  nlohmann::json list = nlohmann::json::array();
  for (const SimTask& task : state.tasks.tasks) {
    if (all || task.record.value("created_by", "") == (*user)->name) list.push_back(TaskRecord(state.tasks, task));
  }
  // The count is read before the list is moved into the answer; a moved-from list could no longer
  // give it.
  const size_t count = list.size();
  return JsonResponse(200, {{"count", count}, {"tasks", std::move(list)}});
}

// GET /tasks/{id}
SimResponse ShowTask(SimState& state, const SimRequest& request, const std::string& id) {
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  if (auto failure = ScriptedFailure(state.tasks, "ShowTask", ErrorModel::kModelError)) return *failure;
  const SimTask* task = state.tasks.FindTask(id);
  if (!task) return ModelErrorResponse(404, {"Task not found"});
  return JsonResponse(200, TaskRecord(state.tasks, *task));
}

// The trigger metadata of a run: null or an object.
bool IsTriggerBody(const std::string& body) {
  // The body has to be JSON: the text null passes, while an empty body does not parse and is
  // refused.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  return !parsed.is_discarded() && (parsed.is_null() || parsed.is_object());
}

SimResponse RunConfirm(const TaskState& tasks, const std::string& execution_id) {
  nlohmann::json answer = {{"msg", "Task execution started"}};
  // The execution already exists when this is called. The knob hides its id from the caller but
  // does not stop the run.
  if (!tasks.knobs.run_without_execution_id) answer["execution_id"] = execution_id;
  return JsonResponse(200, answer);
}

// PUT /tasks/{id}/action/run and /defer_run.
SimResponse RunTask(SimState& state, const SimRequest& request, const std::string& id, bool defer) {
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  TaskState& tasks = state.tasks;
  const std::string operation = defer ? "DeferRunTask" : "RunTask";
  if (auto failure = ScriptedFailure(tasks, operation, ErrorModel::kDataManagementError)) return *failure;
  // The task and the body are both checked before anything is created, so a refused request leaves
  // no execution or defer id behind. An unknown task gives 404 even when the body is bad too.
  if (!tasks.FindTask(id)) return DataManagementError(404, "Task not found");
  if (!IsTriggerBody(request.body)) return DataManagementError(422, "The trigger metadata must be an object");
  if (defer) {
    nlohmann::json answer = {{"msg", "Task execution deferred"}};
    // Deferring only records the defer id; the execution is made later by RunDeferTask. The id is
    // recorded even when the knob leaves it out of the answer.
    const std::string defer_id = tasks.AddDefer(id);
    if (!tasks.knobs.defer_without_defer_id) answer["defer_id"] = defer_id;
    return JsonResponse(200, answer);
  }
  return RunConfirm(tasks, tasks.StartRun(id));
}

// PUT /tasks/-/action/run_defer?defer_id=...: a deferred run runs once.
SimResponse RunDeferTask(SimState& state, const SimRequest& request) {
  TaskState& tasks = state.tasks;
  // A scripted failure returns before the defer id is used up, so the same id can still be run
  // once the failure is lifted.
  if (auto failure = ScriptedFailure(tasks, "RunDeferTask", ErrorModel::kDataManagementError)) return *failure;
  const std::string defer_id = Query(request)["defer_id"];
  auto it = tasks.defers.find(defer_id);
  if (it == tasks.defers.end()) return DataManagementError(404, "Deferred run not found");
  // The task id is copied out first because the erase destroys the entry it lives in. With the
  // entry gone, a second call with the same defer id gets 404.
  const std::string task_id = it->second;
  tasks.defers.erase(it);
  return RunConfirm(tasks, tasks.StartRun(task_id));
}

// GET /tasks/{id}/task_executions: the executions as they stand (a listing
// does not advance them).
SimResponse IndexTaskExecutions(SimState& state, const SimRequest& request, const std::string& id) {
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  TaskState& tasks = state.tasks;
  if (auto failure = ScriptedFailure(tasks, "IndexTaskExecutionsByTask", ErrorModel::kModelError)) return *failure;
  const SimTask* task = tasks.FindTask(id);
  if (!task) return ModelErrorResponse(404, {"Task not found"});
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& execution_id : task->executions) {
    // An id with no matching execution is skipped, and the count below covers only the records
    // listed.
    auto it = tasks.executions.find(execution_id);
    if (it != tasks.executions.end()) list.push_back(ExecutionRecord(it->second, &task->record));
  }
  const size_t count = list.size();
  return JsonResponse(200, {{"count", count}, {"task_executions", std::move(list)}});
}

// GET /task_executions/{id}: shows the current step, then advances.
SimResponse ShowTaskExecution(SimState& state, const std::string& id) {
  TaskState& tasks = state.tasks;
  if (auto failure = ScriptedFailure(tasks, "ShowTaskExecution", ErrorModel::kModelError)) return *failure;
  auto it = tasks.executions.find(id);
  if (it == tasks.executions.end()) return ModelErrorResponse(404, {"Task execution not found"});
  SimExecution& execution = it->second;
  const SimTask* task = tasks.FindTask(execution.task_id);
  // The answer is built before Advance, so the first read shows step 0. With the default run,
  // successive reads show progress 0x1, 0x4 and 0x20, then stay at 0x20. The task may be gone by
  // now, in which case the record is answered without "task".
  SimResponse response = JsonResponse(200, ExecutionRecord(execution, task ? &task->record : nullptr));
  execution.Advance(tasks.Now());
  return response;
}

std::optional<size_t> Count(const std::map<std::string, std::string>& query, const std::string& key) {
  auto it = query.find(key);
  if (it == query.end()) return std::nullopt;
  size_t value = 0;
  // The whole value must be an unsigned decimal number that fits. "12" gives 12, while "12x",
  // "-1", an empty value or an overflow give nothing, and the caller falls back to its default as
  // if the key were absent.
  auto [end, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  if (ec != std::errc() || end != it->second.data() + it->second.size()) return std::nullopt;
  return value;
}

// GET /task_executions/{id}/processed_nodes with "status", "limit" and
// "offset"; limit=0 lists no node. The nodes are those of the step the
// execution is at.
SimResponse IndexProcessedNodes(SimState& state, const SimRequest& request, const std::string& id) {
  TaskState& tasks = state.tasks;
  if (auto failure = ScriptedFailure(tasks, "IndexProcessedNodesByTaskExecution", ErrorModel::kModelError)) {
    return *failure;
  }
  auto it = tasks.executions.find(id);
  if (it == tasks.executions.end()) return ModelErrorResponse(404, {"Task execution not found"});
  const auto query = Query(request);
  auto status = query.find("status");
  std::vector<nlohmann::json> matching;
  for (const auto& node : it->second.CurrentNodes()) {
    // Without a "status" parameter every node passes; a node that has no status is filtered as an
    // empty string.
    if (status == query.end() || PassesTextFilter(status->second, node.value("status", ""))) {
      matching.push_back(node);
    }
  }
  // An offset past the end is cut to the size, giving an empty page and not an error.
  const size_t offset = std::min(Count(query, "offset").value_or(0), matching.size());
  const size_t limit = Count(query, "limit").value_or(matching.size());
  nlohmann::json list = nlohmann::json::array();
  // Comparing i - offset with the limit avoids the sum offset + limit, which could wrap for a huge
  // limit. With 3 matching nodes, offset=1 and limit=1 list the second node only, while the count
  // still says 3.
  for (size_t i = offset; i < matching.size() && i - offset < limit; ++i) list.push_back(matching[i]);
  return JsonResponse(200, {{"count", matching.size()}, {"task_nodes", std::move(list)}});
}

}  // namespace

// Reads may run past the script: with 3 steps, reads of 5 still give index 2. An empty script
// would make size() - 1 wrap around, which is why AddExecution puts in a step when it is given
// none.
size_t SimExecution::CurrentIndex() const { return std::min(reads, steps.size() - 1); }

const SimExecutionStep& SimExecution::Current() const { return steps[CurrentIndex()]; }

const std::vector<nlohmann::json>& SimExecution::CurrentNodes() const {
  if (step_nodes.empty()) return nodes;
  // The node lists are clamped by their own length, so a script with fewer lists than steps keeps
  // showing its last list.
  return step_nodes[std::min(CurrentIndex(), step_nodes.size() - 1)];
}

void SimExecution::Advance(SimTime now) {
  const size_t before = CurrentIndex();
  ++reads;
  // Once the last step is reached the index stops changing, so further reads only raise the
  // counter and stamp nothing.
  if (CurrentIndex() != before) Reach(now);
}

void SimExecution::Reach(SimTime now) {
  // The clock may stand earlier than a creation time chosen by the caller; this keeps node times
  // and the finish from falling before it.
  now = std::max(now, created);
  // A finish that is already set is kept, so a later final step does not move it.
  if ((Current().progress & kFinalMask) != 0 && !finished_at) finished_at = now;
  const size_t index = CurrentIndex();
  if (step_nodes.empty() || index >= step_nodes.size()) return;
  for (nlohmann::json& node : step_nodes[index]) {
    const std::string status = node.value("status", "");
    // A time written in the script wins over stamping, and a pending node gets none because
    // nothing has happened to it yet.
    if (node.contains("time") || status == "pending") continue;
    // A node still at the status it had in the step before keeps its time.
    std::string time = Rfc3339(now);
    // The first step has no list before it. Later ones can rely on the previous list being
    // stamped, since Advance moves one step at a time. In the default run node 1 is "copied" in
    // steps 1 and 2 and keeps its step 1 time, while node 2 goes from "progress" to "copied" and
    // gets a new one.
    if (index > 0) {
      for (const nlohmann::json& before : step_nodes[index - 1]) {
        if (before.value("id", "") == node.value("id", "") && before.value("status", "") == status &&
            before.contains("time")) {
          time = before["time"].get<std::string>();
        }
      }
    }
    node["time"] = time;
  }
}

std::string SimTask::Id() const { return record.value("id", ""); }

// The figures of each step match its nodes: in the middle step 1000 + 500 + 0 bytes make size_done
// 1500, and one copied node makes nodes_done 1. Keep the two in line when changing either.
SimRun TaskState::DefaultRun() {
  auto node = [](int n, const char* status, int64_t size_done) {
    const std::string name = "results-" + std::to_string(n) + ".csv";
    return nlohmann::json{{"id", "node-" + std::to_string(n)},
                          {"source_path", "/data/" + name},
                          {"destination_path", "/archive/" + name},
                          {"status", status},
                          {"size", 1000},
                          {"size_done", size_done}};
  };
  return {
      .steps = {{.progress = 0x1, .size_todo = 3000, .size_done = 0, .nodes_todo = 3, .nodes_done = 0},
                {.progress = 0x4, .size_todo = 3000, .size_done = 1500, .nodes_todo = 3, .nodes_done = 1},
                {.progress = 0x20, .size_todo = 3000, .size_done = 3000, .nodes_todo = 3, .nodes_done = 3}},
      .nodes = {{node(1, "pending", 0), node(2, "pending", 0), node(3, "pending", 0)},
                {node(1, "copied", 1000), node(2, "progress", 500), node(3, "pending", 0)},
                {node(1, "copied", 1000), node(2, "copied", 1000), node(3, "copied", 1000)}},
  };
}

SimTime TaskState::Now() const { return clock ? clock->Now() : std::chrono::system_clock::now(); }

// Returns null for an unknown id. The pointer goes into the vector, so adding or erasing tasks can
// invalidate it.
SimTask* TaskState::FindTask(const std::string& id) {
  auto it = std::ranges::find_if(tasks, [&id](const SimTask& task) { return task.Id() == id; });
  return it == tasks.end() ? nullptr : &*it;
}

SimTask& TaskState::AddTask(nlohmann::json record) {
  tasks.push_back(SimTask{.record = std::move(record), .executions = {}, .run = {}});
  // The reference holds only until the task list next changes, as another AddTask may move the
  // elements.
  return tasks.back();
}

std::string TaskState::AddExecution(const std::string& task_id, std::vector<SimExecutionStep> steps,
                                    std::vector<nlohmann::json> nodes) {
  // The run is passed with no step-by-step nodes, so CurrentNodes falls back to the flat list set
  // below. That list is the same at every step and is never stamped with times.
  const std::string id = AddExecution(task_id, SimRun{.steps = std::move(steps), .nodes = {}}, Now());
  executions[id].nodes = std::move(nodes);
  return id;
}

std::string TaskState::AddExecution(const std::string& task_id, const SimRun& run, SimTime created) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(created).time_since_epoch().count();
  char id[32];
  // Narrowing the seconds to 32 bits keeps the first part at exactly 8 hex digits, and the counter
  // fills 16 more. A creation time of 1700000000 seconds gives the prefix 6553f100. The counter
  // keeps ids apart when they are made within the same second.
  std::snprintf(id, sizeof id, "%08x%016llx", static_cast<unsigned>(static_cast<uint32_t>(seconds)),
                static_cast<unsigned long long>(next_number++));
  // Steps and nodes are copied from the run, so the times stamped into this execution never reach
  // the script, and the next run starts from unstamped nodes.
  SimExecution execution{.id = id, .task_id = task_id, .steps = run.steps, .created = created,
                         .step_nodes = run.nodes};
  // The default step has progress 0, which is not final, so an execution without a script never
  // finishes by itself.
  if (execution.steps.empty()) execution.steps.push_back({});
  // The first step is stamped here because Advance only stamps the steps after it. A run whose
  // first step is already final is therefore finished at its creation time.
  execution.Reach(created);
  executions[id] = std::move(execution);
  // For an unknown task the execution is still stored and can be read by its id, but no task lists
  // it.
  if (SimTask* task = FindTask(task_id)) task->executions.push_back(id);
  return id;
}

std::string TaskState::StartRun(const std::string& task_id) {
  const SimTask* task = FindTask(task_id);
  return AddExecution(task_id, task && task->run ? *task->run : run, Now());
}

std::string TaskState::AddDefer(const std::string& task_id) {
  // The number comes from the same counter as the execution ids, so a defer id also uses up a
  // number.
  std::string id = "dfr-" + std::to_string(next_number++);
  defers[id] = task_id;
  return id;
}

nlohmann::json ExecutionRecord(const SimExecution& execution, const nlohmann::json* task) {
  const SimExecutionStep& step = execution.Current();
  nlohmann::json record = {
      {"id", execution.id},
      {"progress", step.progress},
      {"size_todo", step.size_todo},
      {"size_done", step.size_done},
      {"nodes_todo", step.nodes_todo},
      {"nodes_done", step.nodes_done},
      {"bandwidth", step.size_done > 0 ? 1500.0 : 0.0},
  };
  // Both conditions matter: a seeded finish stays hidden while the current step is not final, and
  // a final step without a finish leaves the field out.
  if ((step.progress & kFinalMask) != 0 && execution.finished_at) {
    record["finished_at"] = Rfc3339(*execution.finished_at);
  }
  if (task) record["task"] = *task;
  return record;
}

// State is captured by reference and must outlive the router. Run and defer_run share a handler,
// told apart by the flag.
void AddTaskRoutes(SimRouter& router, SimState& state) {
  // The literal "-" segment first: it is not a task id.
  router.Add("PUT", Route("/tasks/-/action/run_defer"),
             [&state](const SimRequest& request, const PathParams&) { return RunDeferTask(state, request); });
  router.Add("GET", Route("/tasks"),
             [&state](const SimRequest& request, const PathParams&) { return IndexTasks(state, request); });
  router.Add("GET", Route("/tasks/{}"), [&state](const SimRequest& request, const PathParams& params) {
    return ShowTask(state, request, params[0]);
  });
  router.Add("PUT", Route("/tasks/{}/action/run"), [&state](const SimRequest& request, const PathParams& params) {
    return RunTask(state, request, params[0], false);
  });
  router.Add("PUT", Route("/tasks/{}/action/defer_run"),
             [&state](const SimRequest& request, const PathParams& params) {
               return RunTask(state, request, params[0], true);
             });
  router.Add("GET", Route("/tasks/{}/task_executions"),
             [&state](const SimRequest& request, const PathParams& params) {
               return IndexTaskExecutions(state, request, params[0]);
             });
  router.Add("GET", Route("/task_executions/{}"),
             [&state](const SimRequest&, const PathParams& params) { return ShowTaskExecution(state, params[0]); });
  router.Add("GET", Route("/task_executions/{}/processed_nodes"),
             [&state](const SimRequest& request, const PathParams& params) {
               return IndexProcessedNodes(state, request, params[0]);
             });
}

}  // namespace kvtest
