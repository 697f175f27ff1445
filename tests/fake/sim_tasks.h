// Tasks area of the simulated server: tasks, their runs (at once or deferred
// under a defer id), executions that advance through scripted steps, and the
// processed nodes of an execution, step by step; times come from the
// server's clock. Tests reach it through SimServer::WithState; its routes
// are added by AddTaskRoutes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/utils/clock.h"
#include "tests/fake/sim_time.h"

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
  // When the execution was made: the time its id carries, and when its
  // first step began.
  SimTime created = {};
  // When it ended: set as the first final step becomes current (or by who
  // seeds an ended execution); "finished_at" shows it while the current step
  // is final.
  std::optional<SimTime> finished_at = {};
  // The processed nodes, each a TaskNode record with at least "status",
  // answered as they are.
  std::vector<nlohmann::json> nodes = {};
  // Processed nodes step by step, in place of `nodes` when not empty: the
  // list at index i is what the listing shows while step i is current (the
  // last one stays). A node's "time" is filled in when it comes to its
  // status.
  std::vector<std::vector<nlohmann::json>> step_nodes = {};

  // The index of the step the next listing shows (reads so far, kept within
  // the script), and that step.
  size_t CurrentIndex() const;
  const SimExecutionStep& Current() const;
  // The processed nodes the current step shows.
  const std::vector<nlohmann::json>& CurrentNodes() const;
  // Makes the next step current (the last one stays) at `now`, which counts
  // as no earlier than the creation: stamps the nodes that came to a new
  // status and, at the first final step, the finish.
  void Advance(SimTime now);
  // Stamps the current step's nodes and, when it is final, the finish.
  void Reach(SimTime now);
};

// What a run of a task goes through: the steps of its execution and, step by
// step, its processed nodes (as SimExecution::step_nodes).
struct SimRun {
  std::vector<SimExecutionStep> steps = {};
  std::vector<std::vector<nlohmann::json>> nodes = {};
};

struct SimTask {
  // The Task record as listed: "id", "name", "created_by", ... without
  // "last_execution", which the server adds from the executions.
  nlohmann::json record = {};
  // Ids of its executions, oldest first.
  std::vector<std::string> executions = {};
  // What its runs go through; TaskState::run when absent.
  std::optional<SimRun> run = {};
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
  // What a run goes through, for the tasks without a run of their own.
  SimRun run = DefaultRun();
  TaskKnobs knobs = {};
  uint64_t next_number = 1;
  // The server's wall clock (SimServerOptions::clock): when executions are
  // made and runs advance. None: the system clock.
  std::shared_ptr<kv::Clock> clock = {};

  // Calculating, in progress halfway, done: 3 nodes of 1000 bytes, copied
  // one after the other.
  static SimRun DefaultRun();

  SimTime Now() const;

  SimTask* FindTask(const std::string& id);
  // Adds a task whose record must hold "id"; returns it.
  SimTask& AddTask(nlohmann::json record);
  // Adds an execution of a known task (its last one), made now, and returns
  // its id: an object id whose first four bytes are the creation time in
  // seconds and whose tail counts up.
  std::string AddExecution(const std::string& task_id, std::vector<SimExecutionStep> steps,
                           std::vector<nlohmann::json> nodes = {});
  // Adds an execution that goes through `run`, made at `created`.
  std::string AddExecution(const std::string& task_id, const SimRun& run, SimTime created);
  // Starts a run of the task: its own run, else `run`. Returns the new
  // execution's id.
  std::string StartRun(const std::string& task_id);
  // A new defer id for the task ("dfr-" and a number: never an object id).
  std::string AddDefer(const std::string& task_id);
};

// A TaskExecution record of the shown step; with the task's record under
// "task" when task is given.
nlohmann::json ExecutionRecord(const SimExecution& execution, const nlohmann::json* task);

}  // namespace kvtest
