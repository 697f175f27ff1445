/*
 * Converts between instants and the local clock, with LocalZoneAt as the one place that asks the C
 * library. A clock reading is turned into an instant by trying nearby offsets and looking each
 * result up again. The search by name builds on both.
 */
#include "src/utils/local_zone.h"

#include <algorithm>
#include <ctime>

namespace kv {

ZoneReading LocalZoneAt(int64_t unix_seconds) {
  // localtime_r need not read TZ again by itself, so a changed TZ could go unnoticed without this.
  tzset();
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  return ZoneReading{.offset_seconds = static_cast<int32_t>(local.tm_gmtoff),
                     .abbreviation = local.tm_zone != nullptr ? local.tm_zone : ""};
}

int64_t LocalClockToUnix(const sdk::CivilClock& clock) {
  const int64_t local = sdk::SecondsFromCivil(clock);
  // The offsets a day before and a day after the reading: the zone changes
  // its offset at most once in between.
  const int32_t before = LocalZoneAt(local - sdk::kSecondsPerDay).offset_seconds;
  const int32_t after = LocalZoneAt(local + sdk::kSecondsPerDay).offset_seconds;
  const int64_t with_before = local - before;
  const int64_t with_after = local - after;
  const bool before_holds = LocalZoneAt(with_before).offset_seconds == before;
  const bool after_holds = LocalZoneAt(with_after).offset_seconds == after;
  if (before_holds && after_holds) return std::min(with_before, with_after);
  if (after_holds) return with_after;
  // Also taken when neither holds: for 02:30 in Berlin's skipped hour, the +01:00 candidate is
  // 01:30 UTC, which the clock shows as 03:30.
  return with_before;
}

std::optional<int32_t> LocalOffsetNamed(std::string_view name, const sdk::CivilClock& clock) {
  const ZoneReading at = LocalZoneAt(LocalClockToUnix(clock));
  if (at.abbreviation == name) return at.offset_seconds;
  for (int month : {1, 7}) {
    const sdk::CivilClock probe{.date = {.year = clock.date.year, .month = month, .day = 1}, .hour = 12};
    const ZoneReading reading = LocalZoneAt(LocalClockToUnix(probe));
    if (reading.abbreviation == name) return reading.offset_seconds;
  }
  return std::nullopt;
}

}  // namespace kv
