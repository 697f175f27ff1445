/*
 * Converts between day or second counts and calendar readings by arithmetic alone. The two date
 * functions count years from March 1, which puts the leap day last, and group them into eras of
 * 400 years or 146097 days. The clock functions split off or add the time of day around them, and
 * FloorDiv keeps counts before 1970 on the right day.
 */
#include "sdk/core/civil_date.h"

namespace sdk {

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;                                    // [0, 399]
  // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
  // for May.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing: day 1460 is the February 29 that ends year 3, and a
  // plain 1460 / 365 would give 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{.year = yoe + era * 400 + (m <= 2), .month = static_cast<int>(m), .day = static_cast<int>(d)};
}

int WeekdayFromDays(int64_t days) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(days - FloorDiv(days + 4, 7) * 7 + 4);
}

CivilClock CivilFromSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  // The second of the day, without multiplying days back (which overflows
  // near the ends of the range).
  int64_t secs = seconds % kSecondsPerDay;
  // The remainder takes the sign of seconds: -1 becomes 86399, which is 23:59:59 on 1969-12-31.
  if (secs < 0) secs += kSecondsPerDay;
  return CivilClock{.date = CivilFromDays(days),
                    .hour = static_cast<int>(secs / 3600),
                    .minute = static_cast<int>(secs / 60 % 60),
                    .second = static_cast<int>(secs % 60)};
}

int64_t SecondsFromCivil(const CivilClock& clock) {
  return DaysFromCivil(clock.date.year, clock.date.month, clock.date.day) * kSecondsPerDay +
         int64_t{clock.hour} * 3600 + int64_t{clock.minute} * 60 + clock.second;
}

}  // namespace sdk
