/*
 * Fills the running command's options from the defaults stored in the selected alias. The hook
 * parses the object kept under the command's name, then walks the command's options: lists are
 * merged with the values already held, other kinds are turned into text and set as the command
 * line would set them. It has to run after the command line is parsed, because the tests for given
 * options depend on that. An error stops the walk, and options handled before it keep their new
 * values.
 */
#include "src/tasks/options/default_options.h"

#include <limits>
#include <string>

#include "src/cli/builtins.h"
#include "src/cli/option.h"
#include "src/client/run_state.h"

namespace kv::tasks {
namespace {

// The stored value under one name, as the text the command line would give.
sdk::Expected<std::string> StoredText(const cli::Option& option, const StoredOptions& stored,
                                      const std::string& name) {
  // Only the type of the visited kind matters; it picks the reading method and the range. `name`
  // may be an alias of the option, and errors quote it as it was stored.
  return std::visit(
      [&](const auto& kind) -> sdk::Expected<std::string> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, cli::BoolKind>) {
          auto value = stored.Bool(name);
          if (!value) return sdk::Unexpected(value.error());
          return std::string(*value ? "true" : "false");
        } else if constexpr (std::is_same_v<K, cli::TextKind>) {
          return stored.Text(name);
        } else if constexpr (std::is_same_v<K, cli::IntKind>) {
          // The limits differ by kind: with a 32-bit int, a stored 3000000000 is out of range here
          // but accepted for an Int64Kind option.
          auto value = stored.Integer(name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
          if (!value) return sdk::Unexpected(value.error());
          return std::to_string(*value);
        } else if constexpr (std::is_same_v<K, cli::Int64Kind>) {
          auto value = stored.Integer(name, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max());
          if (!value) return sdk::Unexpected(value.error());
          return std::to_string(*value);
        } else {
          return sdk::Unexpected("stored default of flag " + name + ": no stored value is accepted, found " +
                                 stored.KindName(name));
        }
      },
      option.kind);
}

// A stored item is read like the same text given on the command line: split
// at commas into trimmed pieces, which go in front of the values so far.
sdk::Status PrependStoredItems(cli::Context& context, const cli::Option& option, const StoredOptions& stored) {
  // Each name's items go in front of the result of the name before it, so the last name's items
  // come first. If the first name holds "a=1", the second "b=2" and the command line gave "c=3",
  // the list ends as b=2, a=1, c=3.
  for (const auto& name : option.Names()) {
    auto items = stored.TextList(name);
    if (!items) continue;
    std::vector<std::string> list;
    for (const auto& item : *items) {
      for (auto& piece : cli::SplitListValue(item)) list.push_back(std::move(piece));
    }
    for (const auto& item : context.Get(cli::Flag<std::vector<std::string>>{option.name})) list.push_back(item);
    // Replace changes the values without marking the option as given, so GetMetadata still returns
    // nothing when there are only stored items.
    if (auto error = context.Replace(option.name, cli::TextListKind{std::move(list)})) return error;
  }
  return std::nullopt;
}

}  // namespace

sdk::Expected<StoredOptions> NewInputSourceFromConfig(cli::Context& context) {
  auto run = client::GetRunState(context);
  if (!run) return sdk::Unexpected(run.error());
  const auto& defaults = (*run)->current.CurrentAlias().default_flags;
  auto entry = defaults.find(context.command().name);
  // A command without stored defaults is no error: the empty source makes ApplyStoredOptions
  // change nothing.
  if (entry == defaults.end()) return StoredOptions{};
  auto stored = StoredOptions::Read(entry->second);
  if (!stored) {
    return sdk::Unexpected("Unable to create input source with context: inner error: \n'" + stored.error().Text() +
                           "'");
  }
  return stored;
}

sdk::Status ApplyStoredOptions(cli::Context& context, const std::vector<cli::Option>& options,
                               const StoredOptions& stored) {
  for (const auto& option : options) {
    if (option.name == cli::kHelpOption.name) continue;
    if (std::holds_alternative<cli::TextListKind>(option.kind)) {
      if (auto error = PrependStoredItems(context, option, stored)) return error;
      continue;
    }
    // Tested once, before the names are tried. Set marks the option as given, so the same test
    // inside the loop would let the first stored name win instead of the last.
    if (context.IsSet(option)) continue;
    for (const auto& name : option.Names()) {
      if (!stored.Has(name)) continue;
      auto text = StoredText(option, stored, name);
      if (!text) return text.error();
      if (auto error = context.Set(option.name, *text)) return error;
    }
  }
  return std::nullopt;
}

std::optional<cli::Failure> ApplyDefaultOptions(cli::Context& context) {
  auto stored = NewInputSourceFromConfig(context);
  if (!stored) return stored.error();
  return ApplyStoredOptions(context, context.command().options, *stored);
}

}  // namespace kv::tasks
