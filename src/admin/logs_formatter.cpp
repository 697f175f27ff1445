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

std::string LogsFormatter::String() const {
  std::string out;
  for (const sdk::Log& log : logs_ | std::views::reverse) {
    out += ShortTime(log.GetTime());
    out += ' ';
    out += client::ShownText(sdk::AsciiUpper(log.GetLevel()));
    out += ' ';
    out += client::ShownText(log.GetHostname());
    out += ' ';
    out += client::ShownText(log.GetTag());
    out += ": ";
    out += client::ShownText(WithoutTrailingBreaks(log.GetMsg()));
    out += '\n';
  }
  return out;
}

}  // namespace kv::admin
