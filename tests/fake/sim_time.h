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

// The instant an RFC 3339 date-time names ("2024-01-12T10:20:30Z",
// "2023-07-10T09:15:02.5+02:00"); nothing for any other text.
std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> ParseRfc3339(std::string_view text);

}  // namespace kvtest
