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

// The word names an option of the command or of a level above it, written as
// the parser reads one: "-name" or "--name", a value after "=".
bool NamesAnOption(const Context& context, std::string_view word) {
  if (!LooksLikeOption(word)) return false;
  std::string_view body = word.substr(word[1] == '-' ? 2 : 1);
  std::string_view name = body.substr(0, body.find('='));
  if (name.empty()) return false;
  for (const Context* level = &context; level != nullptr; level = level->parent()) {
    for (const auto& option : level->command().options) {
      if (option.HasName(name)) return true;
    }
  }
  return false;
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
    if (LooksLikeOption(word)) message += std::string("; ") + kOptionsFirst;
    return Failure::Usage(std::move(message));
  }
  if (command.args_are_not_options && !ended_by_dashes) {
    for (const auto& word : args) {
      if (NamesAnOption(context, word)) {
        return Failure::Usage("Unexpected option \"" + word + "\" among the arguments of " + context.path() + ": " +
                              kOptionsFirst + " (after \"--\", every word is an argument)");
      }
    }
  }
  return std::nullopt;
}

}  // namespace kv::cli
