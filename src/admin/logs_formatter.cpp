#include "src/admin/logs_formatter.h"

#include <algorithm>
#include <cstdio>
#include <ranges>

#include "sdk/core/ascii.h"
#include "sdk/core/civil_date.h"
#include "src/client/output/shown_text.h"
#include "src/utils/local_time.h"

namespace kv::admin {
namespace {

// "Jan 02 15:04:05" of the clock at the time's own offset.
std::string ShortTime(const sdk::DateTime& time) {
  const sdk::CivilClock c = sdk::CivilFromSeconds(time.unix_seconds + time.offset_seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d %02d:%02d:%02d", EnglishMonthAbbreviation(c.date.month).data(), c.date.day,
                c.hour, c.minute, c.second);
  return text;
}

// The message without the line breaks (\n and \r) at its end.
std::string_view WithoutTrailingBreaks(std::string_view msg) {
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.remove_suffix(1);
  return msg;
}

}  // namespace

sdk::Status LogsFormatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  return client::WriteJSONList(logs_ | std::views::reverse, JSONIndent(), sink);
}

void LogsFormatter::WriteText(std::ostream& out, bool /*colors: the lines have none*/) const {
  WriteLines(out);
  out << '\n';
}

// Each line is written as it is made, the server's texts straight from the
// entry: a long message is not held again as shown text.
void LogsFormatter::WriteLines(std::ostream& out) const {
  const auto text = [](std::pair<const std::string*, bool> field) {
    return field.first != nullptr ? std::string_view(*field.first) : std::string_view();
  };
  for (const sdk::Log& log : logs_ | std::views::reverse) {
    out << ShortTime(log.GetTime()) << ' ';
    client::WriteShownText(out, sdk::AsciiUpper(text(log.GetLevelOk())));
    out << ' ';
    client::WriteShownText(out, text(log.GetHostnameOk()));
    out << ' ';
    client::WriteShownText(out, text(log.GetTagOk()));
    out << ": ";
    client::WriteShownText(out, WithoutTrailingBreaks(text(log.GetMsgOk())));
    out << '\n';
  }
}

}  // namespace kv::admin
