/*
 * Converts between points in time and RFC 3339 text. Writing gives UTC in whole seconds; reading
 * also accepts a fraction and a numeric offset, and returns the UTC second and the fraction
 * separately. Malformed text yields nothing instead of throwing.
 */
#include "tests/fake/sim_time.h"

#include <cstdio>

namespace kvtest {
namespace {

// The number of `digits` decimal digits at text[at], or nothing.
std::optional<int> Digits(std::string_view text, size_t at, size_t digits) {
  // The bound is checked first, so a field cut off by the end of the text fails without reading
  // past it.
  if (at + digits > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string Rfc3339(SimTime time) {
  using namespace std::chrono;
  // Flooring, unlike truncation, also rounds times before 1970 down, so the time of day below is
  // never negative.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss clock(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::optional<SimInstant> ParseRfc3339(std::string_view text) {
  using namespace std::chrono;
  // YYYY-MM-DDTHH:MM:SS, then an optional fraction and the offset.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
  auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
  // Second 60 is let through for leap seconds; the final sum carries it into the next minute.
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
  if (!date.ok()) return std::nullopt;

  size_t at = 19;
  nanoseconds fraction{0};
  if (text[at] == '.') {
    ++at;
    const size_t first = at;
    // The first digit is worth 100 million nanoseconds, so ".25" gives 250000000. After nine
    // digits the scale is 0 and further digits add nothing.
    int64_t scale = 100'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      fraction += nanoseconds((text[at] - '0') * scale);
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  minutes offset{0};
  if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    // UTC
  } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
    auto oh = Digits(text, at + 1, 2), om = Digits(text, at + 4, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    offset = hours(*oh) + minutes(*om);
    if (text[at] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  // The offset is subtracted to reach UTC: 12:00:00+02:00 becomes 10:00:00.
  return SimInstant{.seconds = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - offset,
                    .fraction = fraction};
}

}  // namespace kvtest
