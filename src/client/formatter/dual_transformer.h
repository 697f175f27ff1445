// Pairs of figures, done and total: "2 / 3", "512.00 B / 2.05 kB".
#pragma once

#include <string>

#include "src/client/formatter/value.h"

namespace kv::client::formatter {

// A transformer for a pair given as a list (done first, then total): each
// figure through `inner` (its plain text when `inner` is empty), joined as
// "%s / %s". The total is green and bold; the done figure is green, and bold
// too when it equals the total (same kind, same value). A list shorter than
// two counts its missing figures as absent values; elements after the second
// are not shown. Any other value is just inner(value), without colour.
ValueTransformer NewDualTransformer(ValueTransformer inner);

// The pair transformer over plain texts: node counts.
std::string DualTransformer(const Value& value);

// The pair transformer over ByteTransformer: sizes.
std::string ByteDualTransformer(const Value& value);

}  // namespace kv::client::formatter
