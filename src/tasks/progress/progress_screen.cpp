#include "src/tasks/progress/progress_screen.h"

#include "src/client/output/colors.h"
#include "src/client/output/text_stream.h"
#include "src/tasks/progress/tracker_line.h"

namespace kv::tasks {

ScreenText::operator std::string() const {
  return client::TextOf([this](std::ostream& out) { out << *this; });
}

std::ostream& operator<<(std::ostream& out, const ScreenText& text) {
  for (const ScreenText::Piece& piece : text.pieces_) {
    if (piece.tracker == nullptr) {
      out << piece.text;
    } else {
      WriteTrackerLine(out, *piece.tracker, piece.now);
      out << '\n';
    }
  }
  return out;
}

void ProgressScreen::ReadSize() {
  if (terminal_ && read_size_) size_ = read_size_();
}

std::string ProgressScreen::Line(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) const {
  // One column stays free: a line that fills the last column would leave
  // some terminals about to wrap.
  if (terminal_ && size_.width > 1) return TrackerLine(tracker, now, static_cast<size_t>(size_.width - 1)) + "\n";
  return TrackerLine(tracker, now) + "\n";
}

void ProgressScreen::AppendLine(ScreenText& text, const ProgressTracker& tracker,
                                std::chrono::steady_clock::time_point now) const {
  if (terminal_ && size_.width > 1) {
    text.Append(Line(tracker, now));
  } else {
    text.AppendLine(tracker, now);
  }
}

std::string ProgressScreen::WarningLine() const {
  if (!terminal_ || size_.width <= 1) return warning_ + "\n";
  const auto width = static_cast<size_t>(size_.width - 1);
  if (client::VisibleWidthUpTo(warning_, width) <= width) return warning_ + "\n";
  return client::CutToWidth(warning_, width - 1) + "…\n";
}

std::string ProgressScreen::WarningOnce() {
  if (warning_.empty() || warning_written_) return "";
  std::string line = WarningLine();
  warning_written_ = true;
  return line;
}

void ProgressScreen::SetWarning(std::string warning) {
  if (warning.empty()) warning_written_ = false;
  warning_ = std::move(warning);
}

std::string ProgressScreen::Rewind() const {
  // A line wider than the terminal now is (it was drawn before the window
  // narrowed) takes as many rows as the terminal wraps it to.
  const size_t width = size_.width > 0 ? static_cast<size_t>(size_.width) : 0;
  size_t rows = 0;
  for (const std::string& line : live_lines_) rows += client::WrappedRows(line, width);
  if (rows == 0) return "";
  return "\r\x1b[" + std::to_string(rows) + "A\x1b[J";
}

ScreenText ProgressScreen::Frame(Trackers trackers, std::chrono::steady_clock::time_point now) {
  ReadSize();
  // The text is made whole before the screen notes anything of it: a frame
  // that cannot be made (memory that cannot be had) leaves the screen as the
  // last frame left it, and the last text then goes back over that one.
  ScreenText text;
  if (terminal_) text.Append(Rewind());
  std::set<const ProgressTracker*> written;
  for (const auto& tracker : trackers) {
    if (!tracker->finished_at || written_.contains(tracker.get())) continue;
    AppendLine(text, *tracker, now);
    written.insert(tracker.get());
  }
  std::vector<std::string> live_lines;
  if (!terminal_) {
    text.Append(WarningOnce());
  } else {
    // The live area leaves the cursor's own line free, so it never scrolls;
    // the warning keeps its last line.
    const size_t room =
        (size_.height > 1 ? static_cast<size_t>(size_.height - 1) : size_t{1} << 30) - (warning_.empty() ? 0 : 1);
    for (const auto& tracker : trackers) {
      if (written_.contains(tracker.get()) || written.contains(tracker.get())) continue;
      if (live_lines.size() >= room) break;
      std::string line = Line(*tracker, now);
      live_lines.push_back(line.substr(0, line.size() - 1));
      text.Append(std::move(line));
    }
    if (!warning_.empty()) {
      std::string line = WarningLine();
      live_lines.push_back(line.substr(0, line.size() - 1));
      text.Append(std::move(line));
    }
  }
  written_.merge(written);
  live_lines_ = std::move(live_lines);
  return text;
}

ScreenText ProgressScreen::Close(Trackers trackers, std::chrono::steady_clock::time_point now) {
  ReadSize();
  ScreenText text;
  if (terminal_) text.Append(Rewind());
  live_lines_.clear();
  for (const auto& tracker : trackers) {
    if (written_.contains(tracker.get())) continue;
    AppendLine(text, *tracker, now);
    written_.insert(tracker.get());
  }
  text.Append(WarningOnce());
  return text;
}

}  // namespace kv::tasks
