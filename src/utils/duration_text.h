// A signed duration written as numbers with units: "-2h", "1h30m", "1.5s",
// "-500ms". Units: ns, us (µs or μs), ms, s, m, h; each number may carry a
// decimal fraction; a lone "0", signed or not, needs no unit. Units are
// case-sensitive and no blanks are allowed.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "sdk/core/error.h"

namespace kv {

// nullopt when the text is not written as a duration; an error when it is
// but does not fit in 64 bits of nanoseconds (about 292 years).
sdk::Expected<std::optional<std::chrono::nanoseconds>> ReadDuration(std::string_view text);

}  // namespace kv
