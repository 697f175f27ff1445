#include "src/cli/argument_check.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::cli {
namespace {

constexpr const char* kOptionsFirst = "options go before the arguments";

// Read as an option by the parser: a dash and more ("-" alone is an argument).
bool LooksLikeOption(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// The option name the word is written as, as the parser reads one: "-name"
// or "--name", a value after "="; empty when it is none.
std::string_view OptionName(std::string_view word) {
  if (!LooksLikeOption(word)) return {};
  std::string_view body = word.substr(word[1] == '-' ? 2 : 1);
  return body.substr(0, body.find('='));
}

// The level (the command or one above it) that has the option the word
// names; the nearest one when several have it, null when none does.
const Context* OptionLevel(const Context& context, std::string_view word) {
  const std::string_view name = OptionName(word);
  if (name.empty()) return nullptr;
  for (const Context* level = &context; level != nullptr; level = level->parent()) {
    for (const auto& option : level->command().options) {
      if (option.HasName(name)) return level;
    }
  }
  return nullptr;
}

// Where the option that `word` looks like is written instead. An option of
// a level above the command goes right after that level's name (kv's own
// before the command's name): before the arguments it is still unknown to
// the command. A word no level has as an option is said to be none: moved
// before the arguments, it would only meet another error.
std::string WhereItGoes(const Context& context, std::string_view word) {
  const Context* level = OptionLevel(context, word);
  if (level == nullptr && !OptionName(word).empty()) {
    return std::string(word.substr(0, word.find('='))) + " is not an option of " + context.path() +
           " or of any command above it";
  }
  if (level == nullptr || level == &context) return kOptionsFirst;
  const Context* below = &context;
  while (below->parent() != level) below = below->parent();
  return std::string(word.substr(0, word.find('='))) + " is an option of " + level->path() + ", written after \"" +
         level->path() + "\" and before \"" + below->command().name + "\"";
}

std::string ArgumentCount(size_t count) {
  if (count == 0) return "no arguments";
  return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

}  // namespace

std::optional<Failure> CheckArguments(const Context& context, bool ended_by_dashes) {
  const Command& command = context.command();
  const std::vector<std::string>& args = context.args();
  if (command.max_args && args.size() > *command.max_args) {
    const std::string& word = args[*command.max_args];
    std::string message =
        "Unexpected argument \"" + word + "\": " + context.path() + " takes " + ArgumentCount(*command.max_args);
    if (LooksLikeOption(word)) message += "; " + WhereItGoes(context, word);
    return Failure::Usage(std::move(message));
  }
  if (command.args_are_not_options && !ended_by_dashes) {
    for (const auto& word : args) {
      if (OptionLevel(context, word) != nullptr) {
        return Failure::Usage("Unexpected option \"" + word + "\" among the arguments of " + context.path() + ": " +
                              WhereItGoes(context, word) +
                              "; a lone \"--\" before the first path makes every word after it a path");
      }
    }
  }
  return std::nullopt;
}

}  // namespace kv::cli
