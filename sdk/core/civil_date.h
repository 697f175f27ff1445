// Dates of the proleptic Gregorian calendar counted in days since
// 1970-01-01, and local clock readings counted in seconds since
// 1970-01-01T00:00:00 of that clock.
#pragma once

#include <cstdint>

namespace sdk {

inline constexpr int64_t kSecondsPerDay = 86400;

// a / b rounded towards minus infinity (b > 0).
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct CivilDate {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// A local clock reading: a date and the time of day.
struct CivilClock {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

bool IsLeapYear(int64_t year);
// month is 1..12.
int DaysInMonth(int64_t year, int month);

// Days since 1970-01-01. month is 1..12; a day past the month's end is added
// linearly (day 32 of January is February 1).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
CivilDate CivilFromDays(int64_t days);
// 0 for Sunday .. 6 for Saturday.
int WeekdayFromDays(int64_t days);

// The reading of a clock that shows `seconds` seconds since 1970-01-01T00:00:00.
CivilClock CivilFromSeconds(int64_t seconds);
int64_t SecondsFromCivil(const CivilClock& clock);

}  // namespace sdk
