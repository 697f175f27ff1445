// Times as the simulated server writes and reads them: RFC 3339 text.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kvtest {

using SimTime = std::chrono::system_clock::time_point;

// "2024-01-12T10:20:30Z": whole seconds, in UTC.
std::string Rfc3339(SimTime time);

// An instant to the nanosecond, over the whole range RFC 3339 writes (years
// 0000 to 9999, beyond what a count of nanoseconds holds).
struct SimInstant {
  std::chrono::sys_seconds seconds;
  std::chrono::nanoseconds fraction;  // 0 to 999'999'999
  auto operator<=>(const SimInstant&) const = default;
};

// The instant an RFC 3339 date-time names ("2024-01-12T10:20:30Z",
// "2023-07-10T09:15:02.5+02:00"); nothing for any other text.
std::optional<SimInstant> ParseRfc3339(std::string_view text);

}  // namespace kvtest
