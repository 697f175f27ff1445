// The time option's values, read in one of a few time zones with a fixed
// "now": the first byte picks the zone, the rest is the value. A time kv
// reads is sent as FormatSeconds writes it, and that text must read back as
// the same second.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/core/date_time.h"
#include "src/utils/natural_time.h"
#include "tests/support/zone_scope.h"

namespace {

// Offsets of whole hours, of half and three-quarter hours, a half-hour
// summer time, the date line, and local mean times with seconds in early
// years.
constexpr const char* kZones[] = {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns",
                                  "Pacific/Kiritimati", "Asia/Kathmandu", "America/Sao_Paulo"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kv::test::ZoneScope zone(kZones[data[0] % std::size(kZones)]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // 2024-10-06 02:30:00 UTC: a summer-time change in Lord Howe that morning.
  const std::chrono::system_clock::time_point now{std::chrono::seconds(1'728'181'800)};
  auto time = kv::ParseNaturalTime(text, now);
  if (!time) return 0;
  const std::string sent = time->FormatSeconds();
  auto back = sdk::DateTime::Parse(sent);
  if (!back || back->unix_seconds != time->unix_seconds) __builtin_trap();
  return 0;
}
