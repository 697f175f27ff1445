/*
 * Splits a JSON object into members once and keeps each value as raw text, which is parsed only
 * when an option asks for it as its own kind. The typed getters open a fresh reader on that text,
 * so they can be called in any order and repeatedly. A missing or differently typed value becomes
 * an error naming the option, except in TextList, which answers with nothing. Keeping the text
 * also preserves all digits of large integers.
 */
#include "src/tasks/options/stored_options.h"

#include <charconv>
#include <cmath>

#include "sdk/core/excerpt.h"
#include "sdk/core/json_reader.h"

namespace kv::tasks {
namespace {

sdk::Error WrongKind(std::string_view name, std::string_view wanted, std::string_view found) {
  return sdk::Error("stored default of flag " + std::string(name) + ": expected " + std::string(wanted) + ", found " +
                    std::string(found));
}

sdk::Error OutOfRange(std::string_view name, std::string_view lexeme) {
  return sdk::Error("stored default of flag " + std::string(name) + ": " + sdk::Excerpt(lexeme) + " is out of range");
}

// The integer part of a JSON number lexeme, read exactly when the lexeme has
// no exponent; none when it does not fit 64 bits.
std::optional<std::int64_t> TruncatedInteger(std::string_view lexeme) {
  if (lexeme.find_first_of("eE") == std::string_view::npos) {
    // Without a point the whole lexeme is taken. "-2.9" is cut to "-2", and "9007199254740993" is
    // read digit by digit, where a double would round it to 9007199254740992.
    std::string_view whole = lexeme.substr(0, lexeme.find('.'));
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
    if (ec != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
    return value;
  }
  // An exponent sends the number through a double: "1.5e3" gives 1500 and "25e-1" gives 2.
  double value = 0;
  if (!sdk::LexemeToFloat64(lexeme, value)) return std::nullopt;
  value = std::trunc(value);
  // 2^63 is exact as a double; every double below it fits.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

sdk::Expected<StoredOptions> StoredOptions::Read(std::string_view json) {
  sdk::JsonReader reader(json);
  StoredOptions stored;
  const sdk::JsonKind kind = reader.Peek();
  if (kind == sdk::JsonKind::Null) {
    reader.ReadNull();
  } else if (kind == sdk::JsonKind::Object) {
    reader.BeginObject();
    std::string key;
    while (reader.NextMember(key)) {
      std::string_view raw;
      // Leaving the loop is enough on a failed read, as Finish reports the error afterwards.
      if (!reader.ReadRaw(raw)) break;
      // `raw` is only a view, so the map takes its own copy of the text.
      stored.values_.insert_or_assign(key, std::string(raw));
    }
  } else if (kind != sdk::JsonKind::Invalid) {
    return sdk::Unexpected("expected a JSON object, found " + std::string(sdk::JsonKindName(kind)));
  }
  // Invalid text comes here without an error of its own, as does an object whose reading broke
  // off; without this check both would pass as a valid source.
  if (auto error = reader.Finish()) return sdk::Unexpected(*error);
  return stored;
}

// A stored null counts as present, so for a text or number option it leads to a kind error instead
// of being skipped.
bool StoredOptions::Has(std::string_view name) const { return values_.contains(name); }

std::string StoredOptions::KindName(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return "nothing";
  sdk::JsonReader reader(it->second);
  return std::string(sdk::JsonKindName(reader.Peek()));
}

sdk::Expected<bool> StoredOptions::Bool(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return sdk::Unexpected(WrongKind(name, "a boolean", "nothing"));
  sdk::JsonReader reader(it->second);
  bool value = false;
  if (!reader.ReadBool(value)) return sdk::Unexpected(WrongKind(name, "a boolean", KindName(name)));
  return value;
}

sdk::Expected<std::string> StoredOptions::Text(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return sdk::Unexpected(WrongKind(name, "a string", "nothing"));
  sdk::JsonReader reader(it->second);
  std::string value;
  if (!reader.ReadString(value)) return sdk::Unexpected(WrongKind(name, "a string", KindName(name)));
  return value;
}

sdk::Expected<std::int64_t> StoredOptions::Integer(std::string_view name, std::int64_t low, std::int64_t high) const {
  auto it = values_.find(name);
  if (it == values_.end()) return sdk::Unexpected(WrongKind(name, "a number", "nothing"));
  sdk::JsonReader reader(it->second);
  std::string_view lexeme;
  if (!reader.ReadNumberLexeme(lexeme)) return sdk::Unexpected(WrongKind(name, "a number", KindName(name)));
  auto value = TruncatedInteger(lexeme);
  // Both bounds are inclusive and apply after the fraction is dropped, so 9.9 passes an upper
  // bound of 9. The error shows the number as stored.
  if (!value || *value < low || *value > high) return sdk::Unexpected(OutOfRange(name, lexeme));
  return *value;
}

std::optional<std::vector<std::string>> StoredOptions::TextList(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  sdk::JsonReader reader(it->second);
  if (!reader.BeginArray()) return std::nullopt;
  std::vector<std::string> values;
  while (reader.NextItem()) {
    std::string value;
    // One item of another kind discards the whole list, including the strings already read.
    if (!reader.ReadString(value)) return std::nullopt;
    values.push_back(std::move(value));
  }
  if (values.empty()) return std::nullopt;
  return values;
}

}  // namespace kv::tasks
