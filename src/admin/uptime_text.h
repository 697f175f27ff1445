// A service node's uptime for display.
#pragma once

#include <cstdint>
#include <string>

namespace kv::admin {

// Hours, minutes and seconds with the unit letters h, m and s, leading zero
// units left out: 3725 gives "1h2m5s", 3600 "1h0m0s", 59 "59s", 0 "0s". A
// negative count keeps its sign ("-59s"). Every 64-bit count has its text.
std::string UptimeText(int64_t seconds);

}  // namespace kv::admin
