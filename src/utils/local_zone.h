// The local time zone, as the C library reads it: the zone named by the TZ
// environment variable, else the system's zone. Reading TZ on every call lets
// a test switch zones with setenv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/civil_date.h"

namespace kv {

struct ZoneReading {
  // East of UTC positive: +02:00 is 7200.
  int32_t offset_seconds = 0;
  // "CEST", "UTC", ...; empty when the zone gives none.
  std::string abbreviation;
};

// The offset and abbreviation in effect at the instant (seconds since
// 1970-01-01T00:00:00Z).
ZoneReading LocalZoneAt(int64_t unix_seconds);

// The instant at which the local clock shows `clock`. A reading in the hour
// skipped by a change to summer time is taken with the offset before the
// change (so it moves forward); a reading in the hour repeated at the change
// back is the earlier of its two instants.
int64_t LocalClockToUnix(const sdk::CivilClock& clock);

// The offset of the local zone under the abbreviation `name` (exact case):
// the one in effect at `clock` when it bears that name, else the one the
// zone bears under that name in January or July of that year (CET in July
// is still +01:00 in Berlin). nullopt when the zone does not use the name.
std::optional<int32_t> LocalOffsetNamed(std::string_view name, const sdk::CivilClock& clock);

}  // namespace kv
