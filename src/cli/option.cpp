/*
 * Turns the text given for an option into its value, and matches an option by its name or aliases.
 * ReadOptionValue picks the reader by the kind the variant already holds, so reading changes the
 * value but not the kind. Errors carry the reason alone; the caller adds which option and which
 * text. The built-in kinds assign only after a successful parse, so a rejected text leaves the
 * earlier value in place.
 */
#include "src/cli/option.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

namespace kv::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's characters, so it must not outlive them; a text of blanks
// alone becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal integer with an optional sign, nothing else.
template <class T>
sdk::Expected<T> ParseInteger(std::string_view text) {
  std::string_view digits = text;
  // std::from_chars accepts a leading minus but no plus, so one plus is taken off first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return sdk::Unexpected("parse error");
  T value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) return sdk::Unexpected("value out of range");
  // from_chars stops at the first character it can't use, so the end is checked too: "12x" would
  // otherwise read as 12.
  if (ec != std::errc() || end != digits.data() + digits.size()) return sdk::Unexpected("parse error");
  return value;
}

}  // namespace

std::vector<std::string> Option::Names() const {
  std::vector<std::string> names{name};
  names.insert(names.end(), aliases.begin(), aliases.end());
  return names;
}

bool Option::HasName(std::string_view n) const {
  return n == name || std::find(aliases.begin(), aliases.end(), n) != aliases.end();
}

sdk::Expected<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True") return true;
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" || text == "False") return false;
  return sdk::Unexpected("parse error");
}

// Empty pieces are kept: "a, b,,c" gives "a", "b", "" and "c", and an empty text gives one empty
// piece.
std::vector<std::string> SplitListValue(std::string_view text) {
  std::vector<std::string> pieces;
  while (true) {
    size_t comma = text.find(',');
    pieces.emplace_back(Trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return pieces;
}

sdk::Status ReadOptionValue(Kind& current, std::string_view text, bool first) {
  return std::visit(
      [&](auto& kind) -> sdk::Status {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, BoolKind>) {
          auto value = ParseBool(text);
          if (!value) return value.error();
          kind.value = *value;
        } else if constexpr (std::is_same_v<K, TextKind>) {
          kind.value = std::string(text);
        } else if constexpr (std::is_same_v<K, IntKind>) {
          auto value = ParseInteger<int>(text);
          if (!value) return value.error();
          kind.value = *value;
        } else if constexpr (std::is_same_v<K, Int64Kind>) {
          auto value = ParseInteger<std::int64_t>(text);
          if (!value) return value.error();
          kind.value = *value;
        } else if constexpr (std::is_same_v<K, TextListKind>) {
          // The first value drops the default list; later ones extend it. With "a,b" and then "c"
          // the list becomes a, b, c, since clearing happens once per call and before any piece is
          // added.
          if (first) kind.value.clear();
          for (auto& piece : SplitListValue(text)) kind.value.push_back(std::move(piece));
        } else {
          // A custom kind is handed `first` as it is and decides itself what replacing means.
          if (auto error = kind.Read(text, first)) return error;
        }
        return std::nullopt;
      },
      current);
}

}  // namespace kv::cli
