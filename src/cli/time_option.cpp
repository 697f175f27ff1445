/*
 * Adapts ParseNaturalTime to the parser signature of custom option kinds, and holds the help text
 * on time values. The parser owns the clock function and calls it for each value, so "-2h" counts
 * from the moment it is read, not from when the option was defined.
 */
#include "src/cli/time_option.h"

#include "src/utils/natural_time.h"

namespace kv::cli {

CustomParser<sdk::DateTime> TimeParser(NowFunction now) {
  return [now = std::move(now)](std::string_view text, sdk::DateTime& value) -> sdk::Status {
    auto time = ParseNaturalTime(text, now());
    if (!time) return std::move(time.error());
    // Assigned only after a successful parse, as CustomParser demands: a rejected text leaves the
    // earlier value untouched.
    value = *time;
    return std::nullopt;
  };
}

const char* const kTimeValueHelp =
    "A time value is read in the local time zone unless it names its own:\n"
    "  2023-07-10                      midnight; also 23-07-10 (years 69-99 are 1969-1999)\n"
    "  2023-07-10 15:04:05[.5]         a date and time, also after a weekday: Mon 2023-07-10 15:04:05\n"
    "  2023-07-10 15:04:05 CEST        with a zone: UTC, GMT+3, the local zone's (others count as UTC)\n"
    "  2023-07-10 15:04:05 +0200       with an offset\n"
    "  2023-07-10T15:04:05[.5]Z        RFC 3339, Z or +02:00\n"
    "  -2h, 1h30m, -500ms              a duration added to now (units ns us ms s m h)\n"
    "  now, today, yesterday, monday, last friday, 3 days ago, an hour ago, last month\n"
    "                                  a phrase, read towards the past; day words give midnight";

}  // namespace kv::cli
