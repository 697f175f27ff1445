// Points in time written as English phrases, read towards the past from a
// reference time in the local zone. The grammar (lower case, words separated
// by blanks):
//
//   now
//   today | yesterday                  that day's midnight
//   <weekday>                          midnight of the latest such day, today included
//   last <weekday>                     midnight of the latest such day before today
//   <n> <unit>[s] ago                  n a whole number, "a" or "an"
//   last <unit>                        one unit ago
//
// with <weekday> monday .. sunday and <unit> second, minute, hour, day,
// week, month or year. Counted phrases keep the clock time: seconds,
// minutes and hours are exact durations; days, weeks, months and years step
// the calendar (a month back from 31 March is 28 or 29 February). Phrases
// about the future (tomorrow, next ..., in ..., ... from now) are refused.
#pragma once

#include <string_view>

#include "sdk/core/date_time.h"
#include "sdk/core/error.h"

namespace kv {

// `phrase` is already in lower case. The result carries the local offset
// at its instant. Counts too big for any result in the years 0 to 9999 are
// an error; smaller results outside those years are the caller's to refuse.
sdk::Expected<sdk::DateTime> ReadTimePhrase(std::string_view phrase, const sdk::DateTime& reference);

}  // namespace kv
