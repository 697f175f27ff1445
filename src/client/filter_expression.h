// The text form of the server's list filters: an operator followed by its
// operands joined by "|". The server evaluates it against the field named
// by the query key:
//
//   level=><warn|error|fatal     time=<>2023-07-10T00:00:00Z|2023-07-11T00:00:00Z
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::client {

// The field's value is one of the operands (any number, also none).
inline constexpr std::string_view kFilterOneOf = "><";
// The field's value is none of the operands.
inline constexpr std::string_view kFilterNoneOf = "!><";
// The field's value lies between two operands, the lower bound first.
inline constexpr std::string_view kFilterBetween = "<>";
// The field's value is after (greater than) the one operand.
inline constexpr std::string_view kFilterAfter = ">";
// The field's value is before (less than) the one operand.
inline constexpr std::string_view kFilterBefore = "<";

std::string FilterExpression(std::string_view op, const std::vector<std::string>& operands);

}  // namespace kv::client
