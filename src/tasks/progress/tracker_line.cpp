#include "src/tasks/progress/tracker_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "src/client/formatter/byte_transformer.h"
#include "src/client/output/colors.h"
#include "src/client/output/shown_text.h"
#include "src/client/output/text_stream.h"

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

// The columns of the message when they are at most `limit`, else some
// figure above it: its parts are read only as far as the limit.
size_t MessageWidthUpTo(const TrackerMessage& message, size_t limit) {
  size_t width = 0;
  for (const TrackerMessage::Part& part : message.Parts()) {
    const size_t left = limit - width;
    width += part.from_server ? client::ShownWidthUpTo(part.text, left) : client::VisibleWidthUpTo(part.text, left);
    if (width > limit) break;
  }
  return width;
}

// The end of the message as shown in at most `width` columns, made from the
// ends of its parts, each read from its end only as far as the width takes.
std::string MessageTail(const TrackerMessage& message, size_t width) {
  std::string tail;
  size_t left = width;
  const auto& parts = message.Parts();
  for (auto part = parts.rbegin(); part != parts.rend() && left > 0; ++part) {
    const bool whole = part->from_server ? client::ShownWidthUpTo(part->text, left) <= left
                                         : client::VisibleWidthUpTo(part->text, left) <= left;
    std::string end = !whole                ? (part->from_server ? client::ShownTail(part->text, left)
                                                                 : client::TailToWidth(part->text, left))
                      : part->from_server ? client::ShownText(part->text)
                                          : part->text;
    left -= std::min(left, client::VisibleWidth(end));
    tail.insert(0, end);
    if (!whole) break;
  }
  // The clusters where two parts meet are told again.
  return client::TailToWidth(tail, width);
}

// The message in at most `width` columns: whole, or "…" and its end (where
// a node's path ends in its file name), or nothing when not even the "…"
// and one column fit.
std::string ShortMessage(const TrackerMessage& message, size_t width) {
  if (MessageWidthUpTo(message, width) <= width) return ShownMessage(message);
  if (width < 2) return "";
  return kEllipsis + MessageTail(message, width - 1);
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

namespace {

// What a line shows around its message, each part led by its space: the
// percentage before the bar; the bar's fraction when there is a total, else
// the moving indicator in its place; the figures, the time and the final
// word after it.
struct AroundMessage {
  std::string before_bar;
  std::optional<double> fraction;
  std::string indicator;
  std::string after_bar;
};

AroundMessage Around(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) {
  using client::Colored;
  const bool finished = tracker.Finished();
  const auto end = tracker.finished_at.value_or(now);
  AroundMessage a;
  if (tracker.total > 0) {
    const std::int64_t shown = std::clamp<std::int64_t>(tracker.value, 0, tracker.total);
    a.fraction = static_cast<double>(shown) / static_cast<double>(tracker.total);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%5.2f%%", *a.fraction * 100);
    a.before_bar = BlankThen(Colored(percent, {client::kBrightRed}));
    a.after_bar = BlankThen(Colored(Figure(tracker, shown), {client::kCyan}));
    a.after_bar += Colored(" / " + Figure(tracker, tracker.total), {client::kBrightBlack});
  } else {
    if (!finished) {
      static constexpr std::array<const char*, 4> kSpinner = {"|", "/", "-", "\\"};
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(end - tracker.started).count();
      a.indicator = BlankThen(Colored(
          kSpinner[static_cast<std::size_t>(std::max<long long>(0, seconds)) % kSpinner.size()], {client::kYellow}));
    }
    a.after_bar = BlankThen(Colored(Figure(tracker, std::max<std::int64_t>(tracker.value, 0)), {client::kCyan}));
  }
  a.after_bar.append(" ").append(Colored(ElapsedText(end - tracker.started), {client::kGreen}));
  if (tracker.errored) {
    a.after_bar += BlankThen(Colored("fail!", {client::kRed}));
  } else if (finished) {
    a.after_bar += BlankThen(Colored("done!", {client::kGreen}));
  }
  return a;
}

}  // namespace

std::string ShownMessage(const TrackerMessage& message) {
  std::string text;
  for (const TrackerMessage::Part& part : message.Parts()) {
    if (part.from_server) {
      client::AppendShownText(text, part.text);
    } else {
      text += part.text;
    }
  }
  return text;
}

std::string TrackerLine(const ProgressTracker& tracker, std::chrono::steady_clock::time_point now,
                        std::optional<size_t> width) {
  if (!width) return client::TextOf([&](std::ostream& out) { WriteTrackerLine(out, tracker, now); });
  using client::Colored;
  using client::VisibleWidth;
  AroundMessage a = Around(tracker, now);

  // Where the line must fit, the bar (or the indicator) gives way first:
  // it narrows, and goes once it would be narrower than kLeastBarCells. Then
  // the percentage goes; then the message gives up its head, or goes. Value,
  // total, time and final word stay: only a line still too wide is cut.
  int cells = kBarCells;
  bool with_bar = true;
  // A message wider than the whole line is read no further than that.
  const size_t message_width = MessageWidthUpTo(tracker.message, *width);
  const size_t used = message_width + VisibleWidth(a.before_bar) + VisibleWidth(a.after_bar);
  if (a.fraction) {
    // The bar takes " ║", its cells and "║".
    const size_t room = *width > used + 3 ? *width - used - 3 : 0;
    cells = static_cast<int>(std::min<size_t>(room, kBarCells));
    with_bar = cells >= kLeastBarCells;
  } else {
    with_bar = used + VisibleWidth(a.indicator) <= *width;
  }
  std::string message;
  if (!with_bar && used > *width) {
    a.before_bar.clear();
    const size_t rest = VisibleWidth(a.after_bar);
    message = ShortMessage(tracker.message, *width > rest ? *width - rest : 0);
  } else {
    message = ShownMessage(tracker.message);  // it fits: used <= width
  }

  std::string line = Colored(message, {client::kWhite}) + a.before_bar;
  if (with_bar) line += a.fraction ? BlankThen(Colored(Bar(*a.fraction, cells), {client::kYellow})) : a.indicator;
  line += a.after_bar;
  // A message that went leaves no space at the start of the line.
  if (message.empty() && !tracker.message.Empty() && !line.empty() && line.front() == ' ') line.erase(0, 1);
  return client::CutToWidth(line, *width);
}

void WriteTrackerLine(std::ostream& out, const ProgressTracker& tracker, std::chrono::steady_clock::time_point now) {
  const AroundMessage a = Around(tracker, now);
  // The message goes out as it is made, part by part, in white.
  if (!tracker.message.Empty()) {
    out << client::ColorStart({client::kWhite});
    for (const TrackerMessage::Part& part : tracker.message.Parts()) {
      if (part.from_server) {
        client::WriteShownText(out, part.text);
      } else {
        out << part.text;
      }
    }
    out << client::kColorReset;
  }
  out << a.before_bar;
  if (a.fraction) {
    out << " " << client::Colored(Bar(*a.fraction, kBarCells), {client::kYellow});
  } else {
    out << a.indicator;
  }
  out << a.after_bar;
}

}  // namespace kv::tasks
