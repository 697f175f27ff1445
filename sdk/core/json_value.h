// A free-form JSON value (trigger metadata, facet values): null, a boolean,
// a number (held as a 64-bit float), a string, an array or an object. Object
// members are kept in a std::map, so they are unique and sorted by key in
// byte order. A default-constructed value is null.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace sdk {

class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}      // NOLINT: implicit on purpose
  JsonValue(bool v) : value_(v) {}  // NOLINT
  template <class N>
  requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>) JsonValue(N v)
      : value_(static_cast<double>(v)) {}                    // NOLINT
  JsonValue(std::string v) : value_(std::move(v)) {}         // NOLINT
  JsonValue(std::string_view v) : value_(std::string(v)) {}  // NOLINT
  JsonValue(const char* v) : value_(std::string(v)) {}       // NOLINT
  JsonValue(Array v) : value_(std::move(v)) {}               // NOLINT
  JsonValue(Object v) : value_(std::move(v)) {}              // NOLINT

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsBool() const { return kind() == Kind::Bool; }
  bool IsNumber() const { return kind() == Kind::Number; }
  bool IsString() const { return kind() == Kind::String; }
  bool IsArray() const { return kind() == Kind::Array; }
  bool IsObject() const { return kind() == Kind::Object; }

  // The held value; the zero value of the type (false, 0, empty) when the
  // value is of another kind.
  bool AsBool() const;
  double AsNumber() const;
  const std::string& AsString() const;
  const Array& AsArray() const;
  const Object& AsObject() const;

  // The held array or object to change in place; nullptr for another kind.
  Array* MutableArray() { return std::get_if<Array>(&value_); }
  Object* MutableObject() { return std::get_if<Object>(&value_); }

  // Same kind and same content; numbers compare as doubles (so 0 == -0).
  bool operator==(const JsonValue&) const = default;

 private:
  // The alternatives in the order of Kind.
  std::variant<std::monostate, bool, double, std::string, Array, Object> value_;
};

}  // namespace sdk
