// The eight written forms of a point in time, tried in this order:
//
//   1. Mon 2023-07-10 15:04:05     a weekday abbreviation (any case, not checked
//                                  against the date), the date and the time
//   2. 2023-07-10 15:04:05
//   3. 2023-07-10 15:04:05 CEST    a zone abbreviation: UTC, GMT+3, the local
//                                  zone's own, or any other (offset zero)
//   4. 2023-07-10 15:04:05 +0200
//   5. 2023-07-10T15:04:05Z        RFC 3339, Z or +hh:mm
//   6. 2023-07-10T15:04:05.5+02:00 RFC 3339 with a fraction
//   7. 2023-07-10                  midnight
//   8. 23-07-10                    years 69..99 are 1969..1999, 00..68 2000..2068
//
// The time is hours (one or two digits), minutes and seconds (two digits
// each), optionally followed by a fraction of a second ("." and digits, the
// first nine kept). Forms without an offset or zone are read in the local
// zone. Nothing may follow the form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/civil_date.h"
#include "sdk/core/date_time.h"
#include "sdk/core/error.h"

namespace kv {

struct WrittenTime {
  enum class Zone {
    kLocal,   // no zone written
    kOffset,  // a numeric offset, Z or UTC
    kNamed,   // a zone abbreviation other than UTC
  };
  sdk::CivilClock clock;
  int32_t nanos = 0;
  Zone zone = Zone::kLocal;
  int32_t offset_seconds = 0;  // kOffset
  std::string zone_name;       // kNamed
};

// The reading of `text` in the first form it matches; nullopt when it
// matches none. A text in one of the forms whose fields are out of range
// (month 13, 2023-02-29, hour 24, minute 60, offset +2400) is an error.
sdk::Expected<std::optional<WrittenTime>> ReadWrittenTime(std::string_view text);

// The instant a written time names: a zone abbreviation takes the local
// zone's offset for that name when the zone uses it, the hours of GMT+N or
// GMT-N, and otherwise offset zero. The result carries the offset it was
// read with (the local one at that instant for local readings).
sdk::DateTime ResolveWrittenTime(const WrittenTime& written);

}  // namespace kv
