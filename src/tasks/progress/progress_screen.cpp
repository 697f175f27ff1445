#include "src/tasks/progress/progress_screen.h"

#include "src/tasks/progress/tracker_line.h"

namespace kv::tasks {

std::string ProgressScreen::Line(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) const {
  // One column stays free: a line that fills the last column would leave
  // some terminals about to wrap.
  if (terminal_ && size_.width > 1) return TrackerLine(tracker, now, static_cast<size_t>(size_.width - 1)) + "\n";
  return TrackerLine(tracker, now) + "\n";
}

std::string ProgressScreen::Rewind() {
  std::string text;
  if (live_lines_ > 0) text = "\r\x1b[" + std::to_string(live_lines_) + "A\x1b[J";
  live_lines_ = 0;
  return text;
}

std::string ProgressScreen::Frame(const ProgressBoard& board, std::chrono::steady_clock::time_point now) {
  std::string text = terminal_ ? Rewind() : "";
  for (const auto& tracker : board.Trackers()) {
    if (!tracker->finished_at || written_.contains(tracker.get())) continue;
    text += Line(*tracker, now);
    written_.insert(tracker.get());
  }
  if (!terminal_) return text;
  // The live area leaves the cursor's own line free, so it never scrolls.
  const int room = size_.height > 1 ? size_.height - 1 : 1 << 30;
  for (const auto& tracker : board.Trackers()) {
    if (written_.contains(tracker.get())) continue;
    if (live_lines_ == room) break;
    text += Line(*tracker, now);
    ++live_lines_;
  }
  return text;
}

std::string ProgressScreen::Close(const ProgressBoard& board, std::chrono::steady_clock::time_point now) {
  std::string text = terminal_ ? Rewind() : "";
  for (const auto& tracker : board.Trackers()) {
    if (written_.contains(tracker.get())) continue;
    text += Line(*tracker, now);
    written_.insert(tracker.get());
  }
  return text;
}

}  // namespace kv::tasks
