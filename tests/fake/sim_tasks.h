// Tasks area of the simulated server: tasks, their runs (at once or deferred
// under a defer id), executions that advance through scripted steps, and the
// processed nodes of an execution. Tests reach it through
// SimServer::WithState; its routes are added by AddTaskRoutes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvtest {

// One scripted state of an execution: its status bits and figures.
struct SimExecutionStep {
  int32_t progress = 0;
  int64_t size_todo = 0;
  int64_t size_done = 0;
  int64_t nodes_todo = 0;
  int64_t nodes_done = 0;
};

struct SimExecution {
  std::string id = {};
  std::string task_id = {};
  // Each read of the execution by its id shows the next step; the last one
  // stays. Never empty.
  std::vector<SimExecutionStep> steps = {};
  size_t reads = 0;
  // "finished_at" once the shown step is final (RFC 3339), absent before.
  std::string finished_at = "2024-01-12T10:20:30Z";
  // The processed nodes, each a TaskNode record with at least "status".
  std::vector<nlohmann::json> nodes = {};

  // The step the next listing shows (reads so far, kept within the script).
  const SimExecutionStep& Current() const;
};

struct SimTask {
  // The Task record as listed: "id", "name", "created_by", ... without
  // "last_execution", which the server adds from the executions.
  nlohmann::json record = {};
  // Ids of its executions, oldest first.
  std::vector<std::string> executions = {};
  std::string Id() const;
};

// Knobs of the tasks area.
struct TaskKnobs {
  // Operation name ("IndexTasks", "RunTask", ...) -> status of the error
  // answer it gives, with that operation's error record.
  std::map<std::string, int> failures = {};
  // Run and run-by-defer answers without "execution_id"; defer answers
  // without "defer_id".
  bool run_without_execution_id = false;
  bool defer_without_defer_id = false;
};

struct TaskState {
  // In listing order.
  std::vector<SimTask> tasks = {};
  std::map<std::string, SimExecution> executions = {};
  // Defer id -> task id, until the deferred run is run.
  std::map<std::string, std::string> defers = {};
  // The steps and processed nodes of each execution that a run starts.
  std::vector<SimExecutionStep> run_steps = DefaultRunSteps();
  std::vector<nlohmann::json> run_nodes = {};
  TaskKnobs knobs = {};
  uint64_t next_number = 1;

  // calculating, in progress halfway, done: 3 nodes, 3000 bytes.
  static std::vector<SimExecutionStep> DefaultRunSteps();

  SimTask* FindTask(const std::string& id);
  // Adds a task whose record must hold "id"; returns it.
  SimTask& AddTask(nlohmann::json record);
  // Adds an execution of a known task (its last one) and returns its id: an
  // object id whose creation time is 2024-01-12 and whose tail counts up.
  std::string AddExecution(const std::string& task_id, std::vector<SimExecutionStep> steps,
                           std::vector<nlohmann::json> nodes = {});
  // A new defer id for the task ("dfr-" and a number: never an object id).
  std::string AddDefer(const std::string& task_id);
};

// A TaskExecution record of the shown step; with the task's record under
// "task" when task is given.
nlohmann::json ExecutionRecord(const SimExecution& execution, const nlohmann::json* task);

// Seeds the demo tasks of kv-testserver --demo, created by `user`, with
// fixed ids: "65a1b2c3d4e5f60718293a4b" (nightly-backup, last run done),
// "65a1b2c3d4e5f60718293a4c" (weekly-archive, never run) and
// "65a1b2c3d4e5f60718293a4d" (restore-check, last run failed).
void SeedDemoTasks(TaskState& tasks, const std::string& user);

}  // namespace kvtest
