// Times shown to the user in the local time zone, in fixed layouts: English
// month names whatever the locale, hours 00 to 23, the zone's abbreviation.
// The zone is the process's (TZ, else the system's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// "Jan" .. "Dec" for 1 .. 12; "???" for any other number.
std::string_view EnglishMonthAbbreviation(int month);

// Day, month, two-digit year, hours and minutes, zone: "11 Jul 23 14:05 CEST".
// The instant is in seconds since 1970-01-01 00:00:00 UTC (the zero date-time
// of year 1 included). An instant the platform cannot convert is shown in UTC.
std::string LocalTimeToMinute(int64_t unix_seconds);

// The same with seconds: "11 Jul 23 14:05:09 CEST".
std::string LocalTimeToSecond(int64_t unix_seconds);

}  // namespace kv
