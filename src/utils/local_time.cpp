/*
 * Both public time functions go through one formatter, which breaks the instant into calendar
 * parts and prints them with or without seconds. Month names come from a table here, so the locale
 * has no say in them. The conversion falls back from local time to UTC and then to a fixed date.
 */
#include "src/utils/local_time.h"

#include <cstdio>
#include <ctime>

namespace kv {
namespace {

std::string Layout(int64_t unix_seconds, bool with_seconds) {
  std::tm parts{};
  const auto instant = static_cast<std::time_t>(unix_seconds);
  const char* zone = nullptr;
  if (localtime_r(&instant, &parts) != nullptr) {
    zone = parts.tm_zone;
  } else if (gmtime_r(&instant, &parts) != nullptr) {
    zone = "UTC";
  } else {
    // Neither conversion worked, as when the year does not fit in an int: the text becomes "01 Jan
    // 00 00:00 UTC". A zeroed tm has day 0, hence the 1.
    parts = std::tm{};
    parts.tm_mday = 1;
    zone = "UTC";
  }
  const int year = parts.tm_year + 1900;
  char text[96];
  // The remainder of a negative year is negative: -5 stays -5, and adding 100 makes it 95.
  const int two_digit_year = ((year % 100) + 100) % 100;
  const std::string_view month = EnglishMonthAbbreviation(parts.tm_mon + 1);
  if (with_seconds) {
    std::snprintf(text, sizeof text, "%02d %.*s %02d %02d:%02d:%02d %s", parts.tm_mday,
                  static_cast<int>(month.size()), month.data(), two_digit_year, parts.tm_hour, parts.tm_min,
                  parts.tm_sec, zone ? zone : "");
  } else {
    std::snprintf(text, sizeof text, "%02d %.*s %02d %02d:%02d %s", parts.tm_mday, static_cast<int>(month.size()),
                  month.data(), two_digit_year, parts.tm_hour, parts.tm_min, zone ? zone : "");
  }
  return text;
}

}  // namespace

std::string_view EnglishMonthAbbreviation(int month) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return "???";
  return kMonths[month - 1];
}

std::string LocalTimeToMinute(int64_t unix_seconds) { return Layout(unix_seconds, false); }

std::string LocalTimeToSecond(int64_t unix_seconds) { return Layout(unix_seconds, true); }

}  // namespace kv
