// A free-form JSON value (trigger metadata, facet values): null, a boolean,
// a number (held as a 64-bit float), a string, an array or an object. Object
// members are kept in a std::map, so they are unique and sorted by key in
// byte order. A default-constructed value is null; a moved-from one is null.
//
// A value takes two words whatever it holds: a string, an array or an object
// is kept in a block of its own (a std::string, Array or Object), so that a long array of small
// values (numbers, nulls) costs 16 bytes an element rather than the size of
// the largest kind.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
      : value_(static_cast<double>(v)) {}                                  // NOLINT
  JsonValue(std::string v) : value_(Held<std::string>(std::move(v))) {}  // NOLINT
  JsonValue(std::string_view v) : JsonValue(std::string(v)) {}           // NOLINT
  JsonValue(const char* v) : JsonValue(std::string(v)) {}                // NOLINT
  JsonValue(Array v) : value_(Held<Array>(std::move(v))) {}              // NOLINT
  JsonValue(Object v) : value_(Held<Object>(std::move(v))) {}            // NOLINT

  JsonValue(const JsonValue&) = default;
  JsonValue& operator=(const JsonValue&) = default;
  JsonValue(JsonValue&& other) noexcept : value_(std::exchange(other.value_, std::monostate{})) {}
  JsonValue& operator=(JsonValue&& other) noexcept {
    if (this != &other) value_ = std::exchange(other.value_, std::monostate{});
    return *this;
  }
  ~JsonValue() = default;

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
  Array* MutableArray() {
    auto* held = std::get_if<Held<Array>>(&value_);
    return held != nullptr ? held->get() : nullptr;
  }
  Object* MutableObject() {
    auto* held = std::get_if<Held<Object>>(&value_);
    return held != nullptr ? held->get() : nullptr;
  }

  // Same kind and same content; numbers compare as doubles (so 0 == -0).
  bool operator==(const JsonValue&) const = default;

 private:
  // A string, array or object on the heap, copied deeply; it always holds
  // one (a JsonValue moved from becomes null, never an empty Held).
  template <class T>
  class Held {
   public:
    explicit Held(T&& v) : p_(std::make_unique<T>(std::move(v))) {}
    Held(const Held& other) : p_(std::make_unique<T>(*other.p_)) {}
    Held& operator=(const Held& other) {
      if (this != &other) p_ = std::make_unique<T>(*other.p_);
      return *this;
    }
    Held(Held&&) noexcept = default;
    Held& operator=(Held&&) noexcept = default;
    ~Held() = default;

    T* get() const { return p_.get(); }
    bool operator==(const Held& other) const { return *p_ == *other.p_; }

   private:
    std::unique_ptr<T> p_;
  };

  // The alternatives in the order of Kind.
  std::variant<std::monostate, bool, double, Held<std::string>, Held<Array>, Held<Object>> value_;
};

static_assert(sizeof(JsonValue) == 2 * sizeof(void*), "a free-form value takes two words");

}  // namespace sdk
