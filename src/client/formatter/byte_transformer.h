// Byte counts for display, with decimal prefixes: "1.54 kB".
#pragma once

#include <string>

#include "src/client/formatter/value.h"

namespace kv::client::formatter {

// A number x as "%.2f %sB" of x / 1000^e and the prefix of e, where e is the
// largest whole number with 1000^e <= x, kept within 0 ("") and 8 ("Y"): a
// value below 1000 (negative ones included) has no prefix, and 1000^9 or more
// is shown in "YB". A value that is not a number counts as 0.
std::string ByteTransformer(const Value& value);

}  // namespace kv::client::formatter
