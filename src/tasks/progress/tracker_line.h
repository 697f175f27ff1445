// How one tracker of the live display is drawn: message, percentage, bar,
// value and total, elapsed time and, once it has ended, "done!" or "fail!".
// Colours are always built in; the writer leaves them out where they must
// not show.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "src/tasks/progress/progress_tracker.h"

namespace kv::tasks {

// The tracker's line at `now`, without line break. A tracker without a total
// above 0 shows no percentage and no bar, only a small moving indicator while
// it runs; a value beyond its total (or below 0) is drawn clamped.
//
// Given a `width`, the line takes at most that many terminal columns: the
// bar narrows and then goes (the moving indicator goes), then the
// percentage goes, then the message loses its head to "…" (the end of a
// path stays) or goes; value, total, time and final word stay. Only a line
// still too wide then is cut at its end. The message's texts from the server
// are made into shown text only as far as the width takes.
std::string TrackerLine(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now,
                        std::optional<size_t> width = std::nullopt);

// The line TrackerLine gives without a width, written to `out` as it is made:
// a long message is not held as shown text.
void WriteTrackerLine(std::ostream& out, const ProgressTracker& tracker, std::chrono::steady_clock::time_point now);

// The message as drawn: its own texts as they are, the server's as ShownText
// gives them.
std::string ShownMessage(const TrackerMessage& message);

// "7s", "2m05s", "1h02m03s": whole seconds.
std::string ElapsedText(std::chrono::steady_clock::duration elapsed);

}  // namespace kv::tasks
