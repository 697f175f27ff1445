// Options of the command-line layer: what an option is called, how it reads
// its value and where a value may come from besides the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "sdk/core/error.h"

namespace kv::cli {

// The kinds of option. Each holds the option's value: in a definition, the
// default value; in a parsed level, the current one.

// On/off. Given alone it is on; "=true"/"=false" (and the other spellings of
// ParseBool) set it explicitly. It never takes the next word as its value.
struct BoolKind {
  bool value = false;
};
struct TextKind {
  std::string value = {};
};
struct IntKind {
  int value = 0;
};
struct Int64Kind {
  std::int64_t value = 0;
};
// Repeatable; every value is split at commas and the pieces are trimmed.
struct TextListKind {
  std::vector<std::string> value = {};
};
// A kind the program defines: `parse` reads one value given for the option
// into the program's own type T, in place. `value` holds what the earlier
// occurrences on this command line built (T{} for the first one), so a kind
// can collect values (at the cost of the new one only) or keep only the
// last. An error rejects the value and must leave `value` as it was: a usage
// error of the level.
template <class T>
using CustomParser = std::function<sdk::Status(std::string_view text, T& value)>;

// The value of a custom kind behind a small interface, so that this layer
// needs no knowledge of the program's types.
class CustomValue {
 public:
  virtual ~CustomValue() = default;
  virtual std::unique_ptr<CustomValue> Clone() const = 0;
  // Reads one value; `first` tells that it replaces rather than extends.
  virtual sdk::Status Read(std::string_view text, bool first) = 0;
};

template <class T>
class TypedCustomValue final : public CustomValue {
 public:
  TypedCustomValue(CustomParser<T> parse, T initial) : parse_(std::move(parse)), value_(std::move(initial)) {}
  std::unique_ptr<CustomValue> Clone() const override { return std::make_unique<TypedCustomValue>(*this); }
  sdk::Status Read(std::string_view text, bool first) override {
    if (!first) return parse_(text, value_);
    // The first value replaces the default, which stays when it is rejected.
    T value{};
    if (auto error = parse_(text, value)) return error;
    value_ = std::move(value);
    return std::nullopt;
  }
  const T& value() const { return value_; }

 private:
  CustomParser<T> parse_;
  T value_;
};

// A custom kind's parser and value; copies are deep.
class CustomKind {
 public:
  template <class T>
  static CustomKind Of(CustomParser<T> parse, T initial = T{}) {
    return CustomKind(std::make_unique<TypedCustomValue<T>>(std::move(parse), std::move(initial)));
  }
  CustomKind(const CustomKind& other) : value_(other.value_->Clone()) {}
  CustomKind& operator=(const CustomKind& other) {
    if (this != &other) value_ = other.value_->Clone();
    return *this;
  }
  CustomKind(CustomKind&&) = default;
  CustomKind& operator=(CustomKind&&) = default;

  sdk::Status Read(std::string_view text, bool first) { return value_->Read(text, first); }
  // The value when it is a T, else null.
  template <class T>
  const T* Get() const {
    const auto* typed = dynamic_cast<const TypedCustomValue<T>*>(value_.get());
    return typed ? &typed->value() : nullptr;
  }

 private:
  explicit CustomKind(std::unique_ptr<CustomValue> value) : value_(std::move(value)) {}
  std::unique_ptr<CustomValue> value_;
};

using Kind = std::variant<BoolKind, TextKind, IntKind, Int64Kind, TextListKind, CustomKind>;

struct Option {
  std::string name = {};
  std::vector<std::string> aliases = {};
  std::string usage = {};
  // Shown in the help in place of the default value.
  std::string default_text = {};
  // Groups the options of a level in its help; empty for none.
  std::string category = {};
  // When the option is not on the command line, the first of these that is
  // set gives its value.
  std::vector<std::string> env_vars = {};
  // An environment variable set to an empty text counts as unset (for a
  // path, which an empty text would not name).
  bool empty_env_is_unset = false;
  bool hidden = false;
  Kind kind = TextKind{};

  // The name, then the aliases.
  std::vector<std::string> Names() const;
  bool HasName(std::string_view name) const;
  bool TakesValue() const { return !std::holds_alternative<BoolKind>(kind); }
};

// The kind that holds values of the C++ type T: bool, std::string, int,
// std::int64_t and std::vector<std::string> have their own; any other type is
// a custom kind.
template <class T>
struct KindFor {
  using type = CustomKind;
};
template <>
struct KindFor<bool> {
  using type = BoolKind;
};
template <>
struct KindFor<std::string> {
  using type = TextKind;
};
template <>
struct KindFor<int> {
  using type = IntKind;
};
template <>
struct KindFor<std::int64_t> {
  using type = Int64Kind;
};
template <>
struct KindFor<std::vector<std::string>> {
  using type = TextListKind;
};
template <class T>
inline constexpr bool kIsCustom = std::is_same_v<typename KindFor<T>::type, CustomKind>;

// The handle of an option whose values are of type T: made once where the
// command's options are declared, it defines the option and reads it back
// (Context::Get) as a T.
//
//   inline constexpr cli::Flag<std::int64_t> kPriority{"priority"};
//   options.push_back(kPriority.Define({.usage = "task priority [0..9]"}));
//   std::int64_t priority = context.Get(kPriority);
template <class T>
struct Flag {
  std::string_view name;

  // The option's definition: `option` gives its texts and sources, the name
  // and the kind come from the handle, `initial` is the default value.
  Option Define(Option option, T initial = T{}) const
    requires(!kIsCustom<T>)
  {
    option.name = std::string(name);
    option.kind = typename KindFor<T>::type{std::move(initial)};
    return option;
  }
  // The same for a custom kind, whose values `parse` reads.
  Option Define(Option option, CustomParser<T> parse) const
    requires kIsCustom<T>
  {
    option.name = std::string(name);
    option.kind = CustomKind::Of<T>(std::move(parse));
    return option;
  }
};

// Reads one value given for an option into `current`. `first` tells whether
// it is the first value from this source, which replaces rather than extends
// a list. The error is the reason only ("parse error", ...).
sdk::Status ReadOptionValue(Kind& current, std::string_view text, bool first);

// Go-style ParseBool: 1 t T TRUE true True, 0 f F FALSE false False.
sdk::Expected<bool> ParseBool(std::string_view text);

// Pieces of a list value: split at commas, each trimmed of blanks.
std::vector<std::string> SplitListValue(std::string_view text);

}  // namespace kv::cli
