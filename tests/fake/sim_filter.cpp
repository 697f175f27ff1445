/*
 * Decides whether a field passes a list query's filter. Parse splits the text into an operator and
 * operands, which are views into the caller's text; the time filter compares instants for the
 * range operators and hands the rest to the text filter.
 */
#include "tests/fake/sim_filter.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "tests/fake/sim_time.h"

namespace kvtest {
namespace {

enum class Op { kEquals, kOneOf, kNoneOf, kBetween, kAfter, kBefore };

struct Filter {
  Op op = Op::kEquals;
  std::vector<std::string_view> operands;
};

// The operands after the operator: none for an empty text.
std::vector<std::string_view> Operands(std::string_view rest) {
  std::vector<std::string_view> operands;
  if (rest.empty()) return operands;
  while (true) {
    const size_t bar = rest.find('|');
    // An empty piece counts as an operand: "a|" gives "a" and "", so "><a|" also matches an empty
    // field.
    operands.push_back(rest.substr(0, bar));
    if (bar == std::string_view::npos) return operands;
    rest.remove_prefix(bar + 1);
  }
}

Filter Parse(std::string_view text) {
  // Longer operators first: "!><" holds "><", "<>" starts like "<".
  constexpr std::pair<std::string_view, Op> kOperators[] = {
      {"!><", Op::kNoneOf}, {"><", Op::kOneOf}, {"<>", Op::kBetween}, {">", Op::kAfter}, {"<", Op::kBefore}};
  for (const auto& [prefix, op] : kOperators) {
    if (text.starts_with(prefix)) return {op, Operands(text.substr(prefix.size()))};
  }
  // A "|" is not split here: "a|b" equals only a field "a|b", and an empty filter only an empty
  // field.
  return {Op::kEquals, {text}};
}

}  // namespace

bool PassesTextFilter(std::string_view filter, std::string_view value) {
  const Filter parsed = Parse(filter);
  const bool listed = std::ranges::find(parsed.operands, value) != parsed.operands.end();
  switch (parsed.op) {
    case Op::kEquals:
    case Op::kOneOf:
      return listed;
    // "!><" alone has no operands, so every value passes.
    case Op::kNoneOf:
      return !listed;
    default:
      return false;
  }
}

bool PassesTimeFilter(std::string_view filter, std::string_view time) {
  const Filter parsed = Parse(filter);
  const size_t bounds = parsed.op == Op::kBetween ? 2 : 1;
  if (parsed.op != Op::kBetween && parsed.op != Op::kAfter && parsed.op != Op::kBefore) {
    return PassesTextFilter(filter, time);
  }
  // Turns away "<>lo" and ">a|b" alike, and keeps the indexing below in range; with one bound,
  // first and last are the same operand.
  if (parsed.operands.size() != bounds) return false;
  const auto instant = ParseRfc3339(time);
  const auto first = ParseRfc3339(parsed.operands[0]);
  const auto last = ParseRfc3339(parsed.operands[bounds - 1]);
  if (!instant || !first || !last) return false;
  switch (parsed.op) {
    case Op::kBetween:
      return *first <= *instant && *instant <= *last;
    case Op::kAfter:
      return *first <= *instant;
    default:
      return *instant <= *first;
  }
}

}  // namespace kvtest
