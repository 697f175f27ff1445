// Options of the command-line layer: what an option is called, how it reads
// its value and where a value may come from besides the command line.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
// A kind the program defines: `parse` reads one value given for the option.
// `so_far` is the value built by the earlier occurrences on this command line
// (empty for the first one), so a kind can collect values or keep only the
// last. An error rejects the value: a usage error of the level.
using CustomParser = std::function<sdk::Expected<std::any>(std::string_view text, const std::any& so_far)>;
struct CustomKind {
  std::any value = {};
  CustomParser parse = {};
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
  bool hidden = false;
  Kind kind = TextKind{};

  // The name, then the aliases.
  std::vector<std::string> Names() const;
  bool HasName(std::string_view name) const;
  bool TakesValue() const { return !std::holds_alternative<BoolKind>(kind); }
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
