// The option kind of a point in time. A value is read by ParseNaturalTime
// (a written date and time, a duration from now, or a phrase towards the
// past), with now read once per value, and held as an sdk::DateTime:
//
//   inline constexpr cli::Flag<sdk::DateTime> kSince{"since"};
//   kSince.Define({.usage = "..."}, cli::TimeParser([clock] { return clock->Now(); }))
//   if (context.IsSet(kSince)) since = context.Get(kSince);
//
// An option given twice keeps its last value.
#pragma once

#include <chrono>
#include <functional>

#include "sdk/core/date_time.h"
#include "src/cli/option.h"

namespace kv::cli {

using NowFunction = std::function<std::chrono::system_clock::time_point()>;

CustomParser<sdk::DateTime> TimeParser(NowFunction now);

// The grammar of the values, for the help of a command with time options.
extern const char* const kTimeValueHelp;

}  // namespace kv::cli
