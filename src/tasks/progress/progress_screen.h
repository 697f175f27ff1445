// What the live display writes, frame by frame.
//
// On a terminal each frame is one piece of text: the cursor goes back up
// over the live area of the last frame, the screen is erased below it, the
// trackers that finished since are drawn once for good, then the live area
// (the running trackers) is drawn again. Lines are fitted to the terminal's
// width (TrackerLine) and the live area to its height, so a frame never
// wraps or scrolls.
//
// Elsewhere (a pipe, a file) nothing moves: each tracker's line is written
// once, when it finishes, and the ones still running once at the end.
#pragma once

#include <chrono>
#include <set>
#include <string>

#include "src/tasks/progress/progress_board.h"
#include "src/utils/console.h"

namespace kv::tasks {

class ProgressScreen {
 public:
  ProgressScreen(bool terminal, TerminalSize size) : terminal_(terminal), size_(size) {}

  // The text that brings the output up to date with `board` at `now`.
  std::string Frame(const ProgressBoard& board, std::chrono::steady_clock::time_point now);
  // The last text: every tracker not yet written for good is written now, as
  // it stands; on a terminal the live area is replaced by it.
  std::string Close(const ProgressBoard& board, std::chrono::steady_clock::time_point now);

 private:
  std::string Line(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) const;
  // Moves back over the live area of the last frame and erases it.
  std::string Rewind();

  bool terminal_;
  TerminalSize size_;
  // The trackers whose line was written for good.
  std::set<const ProgressTracker*> written_;
  int live_lines_ = 0;
};

}  // namespace kv::tasks
