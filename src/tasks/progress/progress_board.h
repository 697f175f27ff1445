// The trackers of a task execution's live display and the rules that move
// them: the size and items trackers follow the execution, one tracker per
// processed node follows that node.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/model_task_execution.h"
#include "sdk/model_task_node.h"
#include "src/tasks/progress/progress_tracker.h"

namespace kv::tasks {

class ProgressBoard {
 public:
  // Adds the size tracker ("Processed size", bytes) and the items tracker
  // ("Processed items", numbers), without total or value yet, at `now`.
  explicit ProgressBoard(std::chrono::steady_clock::time_point now);

  // A running execution's figures, through UpdateTrackerValue.
  void ApplyExecution(const sdk::TaskExecution& execution);
  // The final execution's figures, set as they are: a value that reaches
  // its total finishes the tracker.
  void ApplyFinalExecution(const sdk::TaskExecution& execution);
  // One listing of processed nodes, in list order; nodes are told apart by
  // id (nodes without id share one tracker).
  void ApplyNodes(const std::vector<sdk::TaskNode>& nodes, std::chrono::steady_clock::time_point now);
  // Notes `now` as the finishing time of every tracker that has just
  // finished.
  void MarkFinished(std::chrono::steady_clock::time_point now);

  // Every tracker in the order it was added: size, items, then the nodes.
  const std::vector<std::unique_ptr<ProgressTracker>>& Trackers() const { return trackers_; }

 private:
  std::vector<std::unique_ptr<ProgressTracker>> trackers_;
  std::map<std::string, ProgressTracker*> nodes_;
};

}  // namespace kv::tasks
