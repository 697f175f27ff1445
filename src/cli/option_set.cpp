/*
 * Holds the current values of a level's options and fills them from two sources, command line
 * first and environment second. The count of command-line values links the two: it tells whether
 * the next value replaces or extends, and a count above zero keeps the environment away from that
 * option. ApplyEnvironment therefore has to run after the last command-line value.
 */
#include "src/cli/option_set.h"

#include <algorithm>

namespace kv::cli {

OptionSet::OptionSet(const std::vector<Option>& options) {
  values_.reserve(options.size());
  // The kind is copied, so parsing changes the copy and the definition keeps its default.
  for (const auto& option : options) values_.push_back(OptionValue{&option, option.kind});
}

OptionValue* OptionSet::Find(std::string_view name) {
  auto it = std::find_if(values_.begin(), values_.end(), [&](const OptionValue& v) { return v.option->HasName(name); });
  return it == values_.end() ? nullptr : &*it;
}

const OptionValue* OptionSet::Find(std::string_view name) const {
  auto it = std::find_if(values_.begin(), values_.end(), [&](const OptionValue& v) { return v.option->HasName(name); });
  return it == values_.end() ? nullptr : &*it;
}

sdk::Status OptionSet::SetFromCommandLine(OptionValue& option, std::string_view written, std::string_view text) {
  if (auto error = ReadOptionValue(option.value, text, option.command_line_count == 0)) {
    const char* what = std::holds_alternative<BoolKind>(option.value) ? "invalid boolean value" : "invalid value";
    return sdk::Error(std::string(what) + " \"" + std::string(text) + "\" for flag -" + std::string(written) + ": " +
                      error->Text());
  }
  // Counted only on success, so after a rejected first value the next one still replaces the
  // default.
  ++option.command_line_count;
  return std::nullopt;
}

sdk::Status OptionSet::ApplyEnvironment(const EnvLookup& env) {
  if (!env) return std::nullopt;
  for (auto& option : values_) {
    if (option.command_line_count > 0) continue;
    for (const auto& var : option.option->env_vars) {
      std::optional<std::string> text = env(var);
      if (!text || (text->empty() && option.option->empty_env_is_unset)) continue;
      option.from_env = true;
      // An empty text can't be read as a number or a switch, so the default stays. The option
      // still counts as given, and its later variables are not looked at.
      if (text->empty() && !std::holds_alternative<TextKind>(option.value)) break;
      if (auto error = ReadOptionValue(option.value, *text, true)) {
        return sdk::Error("invalid value \"" + *text + "\" for flag -" + option.option->name +
                          " from environment variable " + var + ": " + error->Text());
      }
      break;
    }
  }
  return std::nullopt;
}

}  // namespace kv::cli
