// The trackers of a task execution's live display and the rules that move
// them: the size and items trackers follow the execution, one tracker per
// processed node follows that node.
#pragma once

#include <chrono>
#include <functional>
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
  // id (nodes without id share one tracker). A node the listing no longer
  // names is followed no further: its tracker stops as it stands, at `now`,
  // as a finished one does, so that its line is written for good. The
  // nodes' texts are taken, not copied: pass the listing on (std::move) when
  // it is not needed after.
  void ApplyNodes(std::vector<sdk::TaskNode> nodes, std::chrono::steady_clock::time_point now);
  // Lets go of the trackers of nodes the last listing did not name once
  // `written` says their line was written for good: the board holds what the
  // last listing names, not every node ever listed. A node listed again
  // later gets a new tracker.
  void Forget(const std::function<bool(const ProgressTracker&)>& written);
  // Notes `now` as the finishing time of every tracker that has just
  // finished.
  void MarkFinished(std::chrono::steady_clock::time_point now);

  // Every tracker in the order it was added: size, items, then the nodes.
  const std::vector<std::unique_ptr<ProgressTracker>>& Trackers() const { return trackers_; }

 private:
  struct Node {
    ProgressTracker* tracker = nullptr;
    bool listed = false;  // named by the last listing
  };
  std::vector<std::unique_ptr<ProgressTracker>> trackers_;
  std::map<std::string, Node> nodes_;
};

}  // namespace kv::tasks
