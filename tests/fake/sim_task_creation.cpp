// Routes of task creation. Every one needs the API key.
#include "tests/fake/sim_task_creation.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

std::string Route(std::string_view path) { return "/api/v2" + std::string(path); }

// The scripted failure of an operation, with the ModelError record its
// declared error answers carry.
std::optional<SimResponse> ScriptedFailure(const TaskState& tasks, const std::string& operation) {
  auto it = tasks.knobs.failures.find(operation);
  if (it == tasks.knobs.failures.end()) return std::nullopt;
  return ModelErrorResponse(it->second, {operation + " failed as scripted"});
}

std::optional<nlohmann::json> ObjectBody(const SimRequest& request) {
  // With exceptions switched off, text that does not parse comes back as a discarded value instead
  // of a throw, so an empty or broken body ends up as the caller's 422.
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

// POST /tasks: the task as stored, with its new id and creator.
SimResponse CreateTask(SimState& state, const SimRequest& request) {
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  // Sign-in is checked before the scripted failure, so a request without valid credentials gets
  // the sign-in error even while a failure is scripted. Nothing has been stored yet at this point.
  if (auto failure = ScriptedFailure(state.tasks, "CreateTask")) return *failure;
  auto record = ObjectBody(request);
  if (!record) return ModelErrorResponse(422, {"The task must be an object"});
  char id[32];
  // The id is 8 fixed hex digits and 16 from the counter, 24 in all, which fits the buffer with
  // its terminator. The counter is shared with executions and defer ids, so the numbers of
  // successive tasks can have gaps.
  std::snprintf(id, sizeof id, "65b1c2d3%016llx", static_cast<unsigned long long>(state.tasks.next_number++));
  (*record)["id"] = id;
  (*record)["created_by"] = (*user)->name;
  state.tasks.AddTask(*record);
  // The index operator is used for its side effect: it makes an empty entry, and AttachPart
  // answers 404 for a task that has none.
  state.task_creation.parts[id];
  // This runs after AddTask has taken its copy, so only the answer loses the id; the stored task
  // can still be found by it.
  if (state.task_creation.create_without_id) record->erase("id");
  return JsonResponse(200, *record);
}

// POST /tasks/{id}/task_sources, /task_destinations, /task_callbacks.
SimResponse AttachPart(SimState& state, const SimRequest& request, const std::string& task_id,
                       const std::string& operation, std::vector<nlohmann::json> TaskParts::*list) {
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  if (auto failure = ScriptedFailure(state.tasks, operation)) return *failure;
  // The task is looked up among the parts, not in the task list, so a task put there directly
  // through AddTask has nothing to attach to.
  auto it = state.task_creation.parts.find(task_id);
  if (it == state.task_creation.parts.end()) return ModelErrorResponse(404, {"Task not found"});
  auto part = ObjectBody(request);
  if (!part) return ModelErrorResponse(422, {"The record must be an object"});
  std::vector<nlohmann::json>& parts = it->second.*list;
  // The stored copy is the record as sent. The id is added afterwards and only to the answer: it
  // is the position in this list counted from 1, so a task's second source is answered with "2".
  parts.push_back(*part);
  (*part)["id"] = std::to_string(parts.size());
  return JsonResponse(200, *part);
}

// DELETE /tasks/{id}
SimResponse DestroyTask(SimState& state, const SimRequest& request, const std::string& task_id) {
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  if (auto failure = ScriptedFailure(state.tasks, "DestroyTask")) return *failure;
  auto& tasks = state.tasks.tasks;
  auto it = std::find_if(tasks.begin(), tasks.end(), [&](const SimTask& task) { return task.Id() == task_id; });
  if (it == tasks.end()) return ModelErrorResponse(404, {"Task not found"});
  tasks.erase(it);
  state.task_creation.deleted.push_back(task_id);
  SimResponse deleted;
  deleted.status = 200;
  return deleted;
}

}  // namespace

// The handlers keep a reference to state, so it must outlive the router. The three attach routes
// share one handler and differ in the operation name, which picks the scripted failure, and in the
// member pointer, which picks the list.
void AddTaskCreationRoutes(SimRouter& router, SimState& state) {
  router.Add("POST", Route("/tasks"), [&state](const SimRequest& request, const PathParams&) {
    return CreateTask(state, request);
  });
  router.Add("POST", Route("/tasks/{}/task_sources"), [&state](const SimRequest& request, const PathParams& params) {
    return AttachPart(state, request, params[0], "CreateTaskSource", &TaskParts::sources);
  });
  router.Add("POST", Route("/tasks/{}/task_destinations"),
             [&state](const SimRequest& request, const PathParams& params) {
               return AttachPart(state, request, params[0], "CreateTaskDestination", &TaskParts::destinations);
             });
  router.Add("POST", Route("/tasks/{}/task_callbacks"), [&state](const SimRequest& request, const PathParams& params) {
    return AttachPart(state, request, params[0], "CreateTaskCallback", &TaskParts::callbacks);
  });
  router.Add("DELETE", Route("/tasks/{}"), [&state](const SimRequest& request, const PathParams& params) {
    return DestroyTask(state, request, params[0]);
  });
}

}  // namespace kvtest
