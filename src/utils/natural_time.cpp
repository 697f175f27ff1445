#include "src/utils/natural_time.h"

#include <algorithm>
#include <optional>
#include <string>

#include "sdk/core/ascii.h"
#include "sdk/core/civil_date.h"
#include "src/utils/duration_text.h"
#include "src/utils/local_zone.h"
#include "src/utils/time_phrase.h"
#include "src/utils/written_time.h"

namespace kv {
namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// The instant `seconds` and `nanos` after 1970-01-01T00:00:00Z, in the local
// offset of that instant.
sdk::DateTime LocalInstant(int64_t seconds, int64_t nanos) {
  seconds += sdk::FloorDiv(nanos, kNanosPerSecond);
  nanos -= sdk::FloorDiv(nanos, kNanosPerSecond) * kNanosPerSecond;
  return sdk::DateTime{.unix_seconds = seconds,
                       .nanos = static_cast<int32_t>(nanos),
                       .offset_seconds = LocalZoneAt(seconds).offset_seconds};
}

sdk::DateTime FromTimePoint(std::chrono::system_clock::time_point at) {
  // Quotient and remainder of the clock's own count, so that no whole-second
  // count is converted back into the clock's unit: near the lowest time_point
  // that conversion would not fit.
  const auto since_epoch = at.time_since_epoch();
  int64_t seconds = since_epoch / std::chrono::seconds(1);
  auto rest = since_epoch % std::chrono::seconds(1);
  if (rest < rest.zero()) {
    --seconds;
    rest += std::chrono::seconds(1);
  }
  return LocalInstant(seconds, std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count());
}

sdk::Expected<sdk::DateTime> InRange(const sdk::DateTime& time) {
  const int64_t year = sdk::CivilFromSeconds(time.unix_seconds + time.offset_seconds).date.year;
  if (year < 0 || year > 9999) return sdk::Unexpected("time out of range (years 0 to 9999)");
  // The time is sent in whole seconds with its offset cut to whole minutes
  // (FormatSeconds). Where the local offset has seconds, that text's clock
  // differs from the local one by under a minute, which can carry it out of
  // the years RFC 3339 writes; the text must read back as the same second.
  const std::string sent = time.FormatSeconds();
  auto back = sdk::DateTime::Parse(sent);
  if (!back || back->unix_seconds != time.unix_seconds) {
    return sdk::Unexpected("time out of range (years 0 to 9999) once written with a whole-minute offset: " + sent);
  }
  return time;
}

}  // namespace

sdk::Expected<sdk::DateTime> ParseNaturalTime(std::string_view text, std::chrono::system_clock::time_point now) {
  // A text in a written form with a field out of range (2023-02-30) is
  // reported as such, unless a later reading accepts it.
  std::optional<sdk::Error> range_fault;
  auto written = ReadWrittenTime(text);
  if (!written) {
    range_fault = std::move(written.error());
  } else if (*written) {
    return InRange(ResolveWrittenTime(**written));
  }

  const sdk::DateTime reference = FromTimePoint(now);
  auto duration = ReadDuration(text);
  if (!duration) return sdk::Unexpected(std::move(duration.error()));
  if (*duration) {
    // Whole seconds and the rest, without overflow for the most negative count.
    const int64_t nanos = (*duration)->count();
    return InRange(
        LocalInstant(reference.unix_seconds + nanos / kNanosPerSecond, reference.nanos + nanos % kNanosPerSecond));
  }

  if (range_fault) return sdk::Unexpected(std::move(*range_fault));
  auto phrase = ReadTimePhrase(sdk::AsciiLower(text), reference);
  if (!phrase) return phrase;
  return InRange(*phrase);
}

}  // namespace kv
