// Task creation in the simulated server: a task, then its sources, its
// destination and its callbacks, each attached by the task's id, and the
// deletion of a task. Tests read what was attached through
// SimServer::WithState; failures are scripted by operation name in the
// tasks area's knobs ("CreateTask", "CreateTaskSource",
// "CreateTaskDestination", "CreateTaskCallback", "DestroyTask").
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvtest {

// What was attached to each created task, in the order it came.
struct TaskParts {
  std::vector<nlohmann::json> sources = {};
  std::vector<nlohmann::json> destinations = {};
  std::vector<nlohmann::json> callbacks = {};
};

struct TaskCreationState {
  // Task id -> its parts, for every task created here.
  std::map<std::string, TaskParts> parts = {};
  // Ids of the tasks deleted, in order.
  std::vector<std::string> deleted = {};
  // The creation answer leaves out the task's "id".
  bool create_without_id = false;
};

}  // namespace kvtest
