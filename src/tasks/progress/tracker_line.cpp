#include "src/tasks/progress/tracker_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "src/client/formatter/byte_transformer.h"
#include "src/client/output/colors.h"

namespace kv::tasks {
namespace {

// A blank, then `text`: made by appending, for GCC 12 at -O3 takes
// " " + text for an overlapping copy (-Wrestrict), which it is not.
std::string BlankThen(std::string_view text) { return std::string(" ").append(text); }

constexpr int kBarCells = 20;
// A bar narrower than this says too little to be worth its room.
constexpr int kLeastBarCells = 5;
constexpr const char* kEllipsis = "…";

std::string Figure(const ProgressTracker& tracker, std::int64_t figure) {
  if (tracker.units == TrackerUnits::kBytes) return client::formatter::ByteTransformer(figure);
  return std::to_string(figure);
}

// "║", `cells` cells, "║": finished cells "█", the cell in progress "░", "▒"
// or "▓" by how far it is, the rest "░".
std::string Bar(double fraction, int cells_in_bar) {
  const double cells = fraction * cells_in_bar;
  const int full = static_cast<int>(cells);
  std::string bar = "║";
  for (int i = 0; i < full; ++i) bar += "█";
  if (full < cells_in_bar) {
    const double part = cells - full;
    bar += part >= 2.0 / 3 ? "▓" : part >= 1.0 / 3 ? "▒" : "░";
    for (int i = full + 1; i < cells_in_bar; ++i) bar += "░";
  }
  return bar + "║";
}

// The message in at most `width` columns: whole, or "…" and its end (where
// a node's path ends in its file name), or nothing when not even the "…"
// and one column fit.
std::string ShortMessage(const std::string& message, size_t width) {
  if (client::VisibleWidthUpTo(message, width) <= width) return message;
  if (width < 2) return "";
  return kEllipsis + client::TailToWidth(message, width - 1);
}

}  // namespace

std::string ElapsedText(std::chrono::steady_clock::duration elapsed) {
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

std::string TrackerLine(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now,
                        std::optional<size_t> width) {
  using client::Colored;
  using client::VisibleWidth;
  const bool finished = tracker.Finished();
  const auto end = tracker.finished_at.value_or(now);

  // The parts around the bar, each led by its space: the percentage before
  // it; the figures, the time and the final word after it.
  std::string before_bar;
  std::string after_bar;
  std::optional<double> fraction;  // the bar's, when there is a total
  std::string indicator;           // in place of the bar while there is none
  if (tracker.total > 0) {
    const std::int64_t shown = std::clamp<std::int64_t>(tracker.value, 0, tracker.total);
    fraction = static_cast<double>(shown) / static_cast<double>(tracker.total);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%5.2f%%", *fraction * 100);
    before_bar = BlankThen(Colored(percent, {client::kBrightRed}));
    after_bar = BlankThen(Colored(Figure(tracker, shown), {client::kCyan}));
    after_bar += Colored(" / " + Figure(tracker, tracker.total), {client::kBrightBlack});
  } else {
    if (!finished) {
      static constexpr std::array<const char*, 4> kSpinner = {"|", "/", "-", "\\"};
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(end - tracker.started).count();
      indicator = BlankThen(Colored(
          kSpinner[static_cast<std::size_t>(std::max<long long>(0, seconds)) % kSpinner.size()], {client::kYellow}));
    }
    after_bar = BlankThen(Colored(Figure(tracker, std::max<std::int64_t>(tracker.value, 0)), {client::kCyan}));
  }
  after_bar.append(" ").append(Colored(ElapsedText(end - tracker.started), {client::kGreen}));
  if (tracker.errored) {
    after_bar += BlankThen(Colored("fail!", {client::kRed}));
  } else if (finished) {
    after_bar += BlankThen(Colored("done!", {client::kGreen}));
  }

  // Where the line must fit, the bar (or the indicator) gives way first:
  // it narrows, and goes once it would be narrower than kLeastBarCells. Then
  // the percentage goes; then the message gives up its head, or goes. Value,
  // total, time and final word stay: only a line still too wide is cut.
  std::string message = tracker.message;
  int cells = kBarCells;
  bool with_bar = true;
  if (width) {
    // A message wider than the whole line is read no further than that.
    const size_t used = client::VisibleWidthUpTo(message, *width) + VisibleWidth(before_bar) + VisibleWidth(after_bar);
    if (fraction) {
      // The bar takes " ║", its cells and "║".
      const size_t room = *width > used + 3 ? *width - used - 3 : 0;
      cells = static_cast<int>(std::min<size_t>(room, kBarCells));
      with_bar = cells >= kLeastBarCells;
    } else {
      with_bar = used + VisibleWidth(indicator) <= *width;
    }
    if (!with_bar && used > *width) {
      before_bar.clear();
      const size_t rest = VisibleWidth(after_bar);
      message = ShortMessage(message, *width > rest ? *width - rest : 0);
    }
  }

  std::string line = Colored(message, {client::kWhite}) + before_bar;
  if (with_bar) line += fraction ? BlankThen(Colored(Bar(*fraction, cells), {client::kYellow})) : indicator;
  line += after_bar;
  // A message that went leaves no space at the start of the line.
  if (message.empty() && !tracker.message.empty() && !line.empty() && line.front() == ' ') line.erase(0, 1);
  if (width) line = client::CutToWidth(line, *width);
  return line;
}

}  // namespace kv::tasks
