// A point in time as people write it, read in this order:
//   1. one of the eight written forms (written_time.h),
//   2. a signed duration added to now (duration_text.h),
//   3. a phrase read towards the past from now (time_phrase.h), in any case.
// Texts without their own zone or offset are read in the local zone.
#pragma once

#include <chrono>
#include <string_view>

#include "sdk/core/date_time.h"
#include "sdk/core/error.h"

namespace kv {

// The time `text` names, with `now` (any time_point, the extremes included)
// as the reference of durations and phrases. The result carries the offset it
// was read with (the local one when the text names none). Dates and times out
// of range, durations that overflow and results outside the years 0 to 9999
// are errors; so is a result whose text as sent (FormatSeconds: whole
// seconds, the offset cut to whole minutes) would leave those years, which
// only an offset with seconds near either end of the range can do.
sdk::Expected<sdk::DateTime> ParseNaturalTime(std::string_view text, std::chrono::system_clock::time_point now);

}  // namespace kv
