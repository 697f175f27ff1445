/*
 * Takes an optional sign off the front of the text, then one number with its unit per turn of the
 * loop until nothing is left. Each number is scaled to nanoseconds by the unit table and added to
 * an unsigned total, which gets its sign only at the end. Whole-number steps are checked against
 * the limit before they are made, so the total never passes it.
 */
#include "src/utils/duration_text.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace kv {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Nanoseconds per unit; 0 for an unknown unit.
int64_t UnitNanos(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, int64_t>, 8> kUnits = {{
      {"ns", 1},
      {"us", 1000},
      {"\xC2\xB5s", 1000},  // µs, micro sign
      {"\xCE\xBCs", 1000},  // μs, Greek small mu
      {"ms", 1000000},
      {"s", 1000000000},
      {"m", 60LL * 1000000000},
      {"h", 3600LL * 1000000000},
  }};
  for (const auto& [name, nanos] : kUnits) {
    if (name == unit) return nanos;
  }
  return 0;
}

}  // namespace

sdk::Expected<std::optional<std::chrono::nanoseconds>> ReadDuration(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone 0, signed or not, needs no unit.
  if (text == "0") return std::chrono::nanoseconds(0);
  // Catches a bare sign too: without this the loop below would not run and the result would be
  // zero.
  if (text.empty()) return std::nullopt;

  // The magnitude, up to 2^63 so that -2^63 fits; bigger magnitudes overflow.
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(kMax);
  const sdk::Error overflow("duration out of range");
  uint64_t total = 0;
  while (!text.empty()) {
    uint64_t whole = 0;
    bool whole_overflow = false;
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits])) {
      const uint64_t d = static_cast<uint64_t>(text[digits] - '0');
      // Tests whole * 10 + d <= limit without computing it: with limit 9223372036854775807 and
      // whole at 922337203685477580, a 7 passes and an 8 does not. Digits are still consumed after
      // an overflow, so an unknown unit behind them gives nullopt, not the error.
      if (whole > (limit - d) / 10) whole_overflow = true;
      if (!whole_overflow) whole = whole * 10 + d;
      ++digits;
    }
    text.remove_prefix(digits);
    // The fraction, as a double of the digits read (later digits cannot
    // change a nanosecond count).
    double fraction = 0;
    size_t fraction_digits = 0;
    if (!text.empty() && text.front() == '.') {
      text.remove_prefix(1);
      double scale = 0.1;
      while (fraction_digits < text.size() && IsDigit(text[fraction_digits])) {
        fraction += (text[fraction_digits] - '0') * scale;
        scale /= 10;
        ++fraction_digits;
      }
      text.remove_prefix(fraction_digits);
    }
    // Lets ".5s" and "1.s" through, but not a lone "." or a unit with no number before it.
    if (digits == 0 && fraction_digits == 0) return std::nullopt;

    size_t unit_length = 0;
    while (unit_length < text.size() && text[unit_length] != '.' && !IsDigit(text[unit_length])) ++unit_length;
    const int64_t unit = UnitNanos(text.substr(0, unit_length));
    if (unit == 0) return std::nullopt;
    text.remove_prefix(unit_length);

    if (whole_overflow) return sdk::Unexpected(overflow);
    const uint64_t unit_nanos = static_cast<uint64_t>(unit);
    if (whole > limit / unit_nanos) return sdk::Unexpected(overflow);
    uint64_t part = whole * unit_nanos;
    // Below one unit, so it fits.
    const auto fraction_nanos = static_cast<uint64_t>(fraction * static_cast<double>(unit_nanos));
    if (fraction_nanos > limit - part) return sdk::Unexpected(overflow);
    part += fraction_nanos;
    if (part > limit - total) return sdk::Unexpected(overflow);
    total += part;
  }
  // Negated while unsigned: a total of 2^63 wraps to itself and converts to the lowest int64_t,
  // where negating a signed value would overflow.
  if (negative) return std::chrono::nanoseconds(static_cast<int64_t>(0 - total));
  return std::chrono::nanoseconds(static_cast<int64_t>(total));
}

}  // namespace kv
