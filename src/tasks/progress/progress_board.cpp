#include "src/tasks/progress/progress_board.h"

#include <set>


namespace kv::tasks {
namespace {

ProgressTracker& SizeTracker(const std::vector<std::unique_ptr<ProgressTracker>>& trackers) { return *trackers[0]; }
ProgressTracker& ItemsTracker(const std::vector<std::unique_ptr<ProgressTracker>>& trackers) { return *trackers[1]; }

// The text of a field, taken from the node: a long one is not copied.
std::string Taken(std::pair<std::string*, bool> field) { return field.first != nullptr ? std::move(*field.first) : ""; }

// "[status] path" or "[status] error - path", the server's texts kept as
// they came: they are made into shown text when the line is drawn, only as
// far as it needs. The path is where the node goes, or where it comes from
// when that is not known. The texts are taken from the node.
void SetMessage(ProgressTracker& tracker, sdk::TaskNode& node) {
  TrackerMessage message("[");
  message.AddFromServer(node.GetStatus());
  message.Add("] ");
  std::string error = Taken(node.GetErrorOk());
  if (!error.empty()) {
    message.AddFromServer(std::move(error));
    message.Add(" - ");
  }
  std::string path = Taken(node.GetDestinationPathOk());
  message.AddFromServer(path.empty() ? Taken(node.GetSourcePathOk()) : std::move(path));
  tracker.message = std::move(message);
}

// A node that has ended: its size as total and its size done as value, or,
// when nothing was done (an empty file, a folder), the figure 1 of 1 in
// plain numbers so that it still shows finished.
void SetEnded(ProgressTracker& tracker, const sdk::TaskNode& node) {
  tracker.total = node.GetSize();
  if (node.GetSizeDone() == 0) {
    tracker.units = TrackerUnits::kNumbers;
    tracker.value = 1;
  } else {
    tracker.value = node.GetSizeDone();
  }
}

void SetProgress(ProgressTracker& tracker, const sdk::TaskNode& node) {
  const std::string status = node.GetStatus();
  if (status == "moved" || status == "copied" || status == "removed") {
    SetEnded(tracker, node);
    tracker.done = true;
  } else if (status == "progress" || status == "finalizing") {
    UpdateTrackerValue(tracker, node.GetSize(), node.GetSizeDone());
  } else {
    SetEnded(tracker, node);
    tracker.errored = true;
  }
}

}  // namespace

ProgressBoard::ProgressBoard(std::chrono::steady_clock::time_point now) {
  trackers_.push_back(std::make_unique<ProgressTracker>(
      ProgressTracker{.message = "Processed size", .units = TrackerUnits::kBytes, .started = now}));
  trackers_.push_back(std::make_unique<ProgressTracker>(
      ProgressTracker{.message = "Processed items", .units = TrackerUnits::kNumbers, .started = now}));
}

void ProgressBoard::ApplyExecution(const sdk::TaskExecution& execution) {
  UpdateTrackerValue(SizeTracker(trackers_), execution.GetSizeTodo(), execution.GetSizeDone());
  UpdateTrackerValue(ItemsTracker(trackers_), execution.GetNodesTodo(), execution.GetNodesDone());
}

void ProgressBoard::ApplyFinalExecution(const sdk::TaskExecution& execution) {
  ProgressTracker& size = SizeTracker(trackers_);
  ProgressTracker& items = ItemsTracker(trackers_);
  size.total = execution.GetSizeTodo();
  size.value = execution.GetSizeDone();
  items.total = execution.GetNodesTodo();
  items.value = execution.GetNodesDone();
}

void ProgressBoard::ApplyNodes(std::vector<sdk::TaskNode> nodes, std::chrono::steady_clock::time_point now) {
  for (auto& [id, node] : nodes_) node.listed = false;
  for (sdk::TaskNode& listed : nodes) {
    auto [it, added] = nodes_.try_emplace(listed.GetId());
    if (added) {
      trackers_.push_back(
          std::make_unique<ProgressTracker>(ProgressTracker{.units = TrackerUnits::kBytes, .started = now}));
      it->second.tracker = trackers_.back().get();
    }
    it->second.listed = true;
    ProgressTracker& tracker = *it->second.tracker;
    // A finished line is drawn one last time and then left as it stands.
    if (tracker.finished_at) continue;
    SetProgress(tracker, listed);
    SetMessage(tracker, listed);
  }
  for (auto& [id, node] : nodes_) {
    if (!node.listed && !node.tracker->finished_at) node.tracker->finished_at = now;
  }
}

void ProgressBoard::Forget(const std::function<bool(const ProgressTracker&)>& written) {
  std::set<const ProgressTracker*> gone;
  std::erase_if(nodes_, [&](const auto& entry) {
    const Node& node = entry.second;
    if (node.listed || !written(*node.tracker)) return false;
    gone.insert(node.tracker);
    return true;
  });
  if (!gone.empty()) std::erase_if(trackers_, [&](const auto& tracker) { return gone.contains(tracker.get()); });
}

void ProgressBoard::MarkFinished(std::chrono::steady_clock::time_point now) {
  for (auto& tracker : trackers_) {
    if (!tracker->finished_at && tracker->Finished()) tracker->finished_at = now;
  }
}

}  // namespace kv::tasks
