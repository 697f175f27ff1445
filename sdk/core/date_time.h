// An instant with the UTC offset it was written in, read and written as
// RFC 3339 text. Held as seconds + nanoseconds + offset rather than as a
// nanosecond time_point: the zero date-time (year 1) lies far outside the
// range of a 64-bit nanosecond count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/core/error.h"

namespace sdk {

class DateTime {
 public:
  // 0001-01-01T00:00:00Z in seconds since 1970-01-01T00:00:00Z.
  static constexpr int64_t kZeroUnixSeconds = -62135596800;

  // The instant, in seconds since 1970-01-01T00:00:00Z, plus nanos in [0, 1e9).
  int64_t unix_seconds = kZeroUnixSeconds;
  int32_t nanos = 0;
  // The offset of the local clock from UTC, east positive (+05:30 is 19800).
  int32_t offset_seconds = 0;

  // Reads strict RFC 3339: YYYY-MM-DDTHH:MM:SS, an optional fraction of one
  // digit or more (the first nine are kept), then Z or +hh:mm / -hh:mm. Upper-case T and Z only; a leap
  // second (:60) and an offset of 24 hours or more are refused.
  static Expected<DateTime> Parse(std::string_view text);

  // The instant whose local clock (at offset_seconds) shows the given civil
  // date and time. month is 1..12; day, hour, minute and second carry over
  // when out of their range (day 32 of January is February 1).
  static DateTime FromCivil(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int32_t nanos = 0, int32_t offset_seconds = 0);

  // RFC 3339 with the fraction trimmed to its last non-zero digit (none for
  // whole seconds) and Z for a zero offset. Fails for a local year outside
  // 0..9999, an offset of 24 hours or more, or an offset with seconds (which
  // RFC 3339 cannot express: writing it would change the instant).
  Expected<std::string> Format() const;

  // RFC 3339 without a fraction, for query parameters. Never fails: a year
  // outside 0..9999 is written with its sign and digits, and seconds of the
  // offset are dropped from both the offset and the local clock.
  std::string FormatSeconds() const;

  // Equal when the instant and the offset are both equal.
  bool operator==(const DateTime&) const = default;
};

}  // namespace sdk
