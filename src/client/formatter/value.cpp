/*
 * Turns a Value into plain text or, when it holds a number, into a double. Both conversions visit
 * the variant with a function object that has one overload per kind, and lists recurse through
 * PlainText. Copying is written out by hand, so a list's elements are copied by the same
 * constructor.
 */
#include "src/client/formatter/value.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "sdk/core/float_format.h"
#include "src/client/output/shown_text.h"

namespace kv::client::formatter {
namespace {

// Handles NaN and infinities before the formatter is called; if that yields no text, the result is
// empty.
std::string FloatText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  auto text = sdk::FormatFloat64(v);
  return text ? *text : std::string();
}

struct PlainTextOf {
  std::string operator()(std::monostate) const { return {}; }
  std::string operator()(const std::string& text) const { return text; }
  std::string operator()(ShownRef text) const { return ShownText(text.text); }
  std::string operator()(std::int64_t v) const { return std::to_string(v); }
  std::string operator()(std::uint64_t v) const { return std::to_string(v); }
  std::string operator()(double v) const { return FloatText(v); }
  // A list of 3 and 10 gives "[3 10]", an empty one "[]"; an absent element leaves only its
  // separator.
  std::string operator()(const Value::List& list) const {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ' ';
      out += PlainText(list[i]);
    }
    return out + "]";
  }
};

struct NumberOf {
  // Integers beyond 2^53 may be rounded here.
  std::optional<double> operator()(std::int64_t v) const { return static_cast<double>(v); }
  std::optional<double> operator()(std::uint64_t v) const { return static_cast<double>(v); }
  std::optional<double> operator()(double v) const { return v; }
  template <class Other>
  std::optional<double> operator()(const Other&) const {
    return std::nullopt;
  }
};

}  // namespace

Value::Value(const Value& other)
    : data_(std::visit(
          [](const auto& alternative) {
            return Data(std::in_place_type<std::decay_t<decltype(alternative)>>, alternative);
          },
          other.data_)) {}

Value& Value::operator=(const Value& other) {
  // The copy is complete before the move, so a failed copy leaves the target unchanged.
  if (this != &other) *this = Value(other);
  return *this;
}

std::optional<double> Value::AsNumber() const { return std::visit(NumberOf{}, data_); }

std::string PlainText(const Value& value) { return std::visit(PlainTextOf{}, value.data()); }

}  // namespace kv::client::formatter
