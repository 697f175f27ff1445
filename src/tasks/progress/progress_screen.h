// What the live display writes, frame by frame.
//
// On a terminal each frame is one piece of text: the cursor goes back up
// over the live area of the last frame, the screen is erased below it, the
// trackers that finished (or stopped) since are drawn once for good, then the live area
// (the running trackers) is drawn again. Lines are fitted to the terminal's
// width (TrackerLine) and the live area to its height, both read again for
// each frame, so a frame never wraps or scrolls. When the window narrowed
// since the last frame, the terminal may have wrapped that frame's lines
// anew: the move back up counts the rows they take at the new width.
//
// After the program was stopped from the terminal and went on, the shell's
// lines lie below the live area: the next frame is drawn below them, and
// the ones after it redraw in place again.
//
// Elsewhere (a pipe, a file) nothing moves: each tracker's line is written
// once, when it finishes, and the ones still running once at the end.
//
// While the execution's reads fail, a warning line follows the trackers: on
// a terminal it is the last line of the live area, redrawn with each frame
// and gone with the first frame without it; elsewhere it is written once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "src/tasks/progress/progress_board.h"
#include "src/utils/console.h"

namespace kv::tasks {

// A frame's text: text made already, and lines of trackers not cut to a
// width (on a pipe), which are made as they are written, so that a long
// message is never held whole as shown text. It refers to those trackers:
// write it before the board changes them or lets them go.
class ScreenText {
 public:
  void Append(std::string text) {
    if (!text.empty()) pieces_.push_back({.text = std::move(text)});
  }
  // The tracker's whole line at `now` and its line break.
  void AppendLine(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) {
    pieces_.push_back({.tracker = &tracker, .now = now});
  }
  bool Empty() const { return pieces_.empty(); }
  // The text made whole.
  operator std::string() const;  // NOLINT: implicit, the text as a string
  friend std::ostream& operator<<(std::ostream& out, const ScreenText& text);

 private:
  struct Piece {
    std::string text = {};
    const ProgressTracker* tracker = nullptr;
    std::chrono::steady_clock::time_point now = {};
  };
  std::vector<Piece> pieces_;
};

class ProgressScreen {
 public:
  using Trackers = std::span<const std::unique_ptr<ProgressTracker>>;

  // `size` gives the terminal's size at the moment it is called; unset, the
  // size is not known.
  ProgressScreen(bool terminal, std::function<TerminalSize()> size)
      : terminal_(terminal), read_size_(std::move(size)) {}

  // The text that brings the output up to date with `board` at `now`.
  ScreenText Frame(const ProgressBoard& board, std::chrono::steady_clock::time_point now) {
    return Frame(board.Trackers(), now);
  }
  ScreenText Frame(Trackers trackers, std::chrono::steady_clock::time_point now);
  // The last text: every tracker not yet written for good is written now, as
  // it stands, and so is the warning; on a terminal the live area is
  // replaced by it.
  ScreenText Close(const ProgressBoard& board, std::chrono::steady_clock::time_point now) {
    return Close(board.Trackers(), now);
  }
  ScreenText Close(Trackers trackers, std::chrono::steady_clock::time_point now);

  // Whether the tracker's line was written for good, so that nothing more of
  // it is due: the screen then forgets the tracker, which may go.
  bool LetGo(const ProgressTracker& tracker) { return written_.erase(&tracker) > 0; }

  // The warning line from the next frame on; empty for none. Elsewhere than
  // on a terminal a warning is written again only after a frame without one.
  void SetWarning(std::string warning);

  // The program was stopped and went on (Ctrl-Z, then `fg`): others wrote
  // below the live area meanwhile, so the next text goes back over nothing
  // and draws the live area anew where the cursor stands. The last frame's
  // live area stays above as it was. No line break comes first: a shell
  // that hands the terminal back has ended its last line (`fg` echoes the
  // job's command line, then a line break), so a break would only leave an
  // empty line, and a carriage return could write over text not kv's.
  void Resumed() { live_lines_.clear(); }

 private:
  std::string Line(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) const;
  // A line written for good: cut to the terminal's width, or (elsewhere)
  // made as it is written.
  void AppendLine(ScreenText& text, const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) const;
  // The warning fitted to the terminal's width, with its line break.
  std::string WarningLine() const;
  // The warning's line unless it was written for good already.
  std::string WarningOnce();
  // The text that moves back over the live area of the last frame and
  // erases it.
  std::string Rewind() const;
  // Reads the terminal's size for the coming frame.
  void ReadSize();

  bool terminal_;
  std::function<TerminalSize()> read_size_;
  TerminalSize size_;
  // The trackers whose line was written for good.
  std::set<const ProgressTracker*> written_;
  // Each line of the live area as drawn, without its line break.
  std::vector<std::string> live_lines_;
  std::string warning_;
  bool warning_written_ = false;
};

}  // namespace kv::tasks
