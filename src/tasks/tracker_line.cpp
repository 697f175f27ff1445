/*
 * Draws one progress tracker as a line of coloured text: message, progress, elapsed time and
 * outcome. With a known total the progress is a percentage, a bar and two figures; without one it
 * is a spinner, while running, and the value so far. The caller passes the time in, so the same
 * tracker and time give the same line.
 */
#include "src/tasks/tracker_line.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "src/client/colors.h"
#include "src/client/formatter/byte_transformer.h"

namespace kv::tasks {
namespace {

constexpr int kBarCells = 20;
constexpr int kBrightBlack = 90;
constexpr int kBrightRed = 91;
constexpr int kCyan = 36;

std::string Figure(const ProgressTracker& tracker, std::int64_t figure) {
  if (tracker.units == TrackerUnits::kBytes) return client::formatter::ByteTransformer(figure);
  return std::to_string(figure);
}

// "║", the cells, "║": finished cells "█", the cell in progress "░", "▒" or
// "▓" by how far it is, the rest "░".
std::string Bar(double fraction) {
  // For example, 0.53 gives 10.6 cells: ten full, then "▒" for the remaining 0.6, then nine "░".
  // At 1 all twenty are full and no partial cell is added. The fraction must lie in 0 to 1, or the
  // bar changes length.
  const double cells = fraction * kBarCells;
  const int full = static_cast<int>(cells);
  std::string bar = "║";
  for (int i = 0; i < full; ++i) bar += "█";
  if (full < kBarCells) {
    const double part = cells - full;
    bar += part >= 2.0 / 3 ? "▓" : part >= 1.0 / 3 ? "▒" : "░";
    for (int i = full + 1; i < kBarCells; ++i) bar += "░";
  }
  return bar + "║";
}

}  // namespace

std::string ElapsedText(std::chrono::steady_clock::duration elapsed) {
  // A negative duration counts as 0; parts of a second are dropped. 3725 seconds read "1h02m05s",
  // 65 read "1m05s".
  const long long total = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  const long long h = total / 3600;
  const long long m = total / 60 % 60;
  const long long s = total % 60;
  char text[64];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lldh%02lldm%02llds", h, m, s);
  } else if (m > 0) {
    std::snprintf(text, sizeof text, "%lldm%02llds", m, s);
  } else {
    std::snprintf(text, sizeof text, "%llds", s);
  }
  return text;
}

std::string TrackerLine(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) {
  using client::Colored;
  const bool finished = tracker.Finished();
  // Once finished, the end time is fixed and the elapsed time stops growing.
  const auto end = tracker.finished_at.value_or(now);
  std::string line = Colored(tracker.message, {client::kWhite});
  if (tracker.total > 0) {
    // Keeps the fraction within what Bar can draw, even when the value overshoots the total.
    const std::int64_t shown = std::clamp<std::int64_t>(tracker.value, 0, tracker.total);
    const double fraction = static_cast<double>(shown) / static_cast<double>(tracker.total);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%5.2f%%", fraction * 100);
    line += " " + Colored(percent, {kBrightRed});
    line += " " + Colored(Bar(fraction), {client::kYellow});
    line += " " + Colored(Figure(tracker, shown), {kCyan});
    line += Colored(" / " + Figure(tracker, tracker.total), {kBrightBlack});
  } else {
    if (!finished) {
      static constexpr std::array<const char*, 4> kSpinner = {"|", "/", "-", "\\"};
      // One step per second, repeating every four: 6 seconds show "-".
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(end - tracker.started).count();
      line += " " + Colored(kSpinner[static_cast<std::size_t>(std::max<long long>(0, seconds)) % kSpinner.size()],
                            {client::kYellow});
    }
    line += " " + Colored(Figure(tracker, std::max<std::int64_t>(tracker.value, 0)), {kCyan});
  }
  line += " " + Colored(ElapsedText(end - tracker.started), {client::kGreen});
  // Tested first, so a tracker that has both failed and finished shows "fail!".
  if (tracker.errored) {
    line += " " + Colored("fail!", {client::kRed});
  } else if (finished) {
    line += " " + Colored("done!", {client::kGreen});
  }
  return line;
}

}  // namespace kv::tasks
