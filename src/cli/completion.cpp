/*
 * Prints completion candidates for a partly typed command line. PrintCompletion sets aside a last
 * word that begins with a dash, follows the other words down the tree, and prints the option or
 * command names of the level reached.
 */
#include "src/cli/completion.h"

#include <ostream>
#include <vector>

#include "src/cli/parser.h"

namespace kv::cli {
namespace {

void PrintOptionNames(const Command& level, std::string_view typed, std::ostream& out) {
  // Strips the typed dashes: "--ver" leaves "ver", and a lone "-" leaves an empty prefix that fits
  // every name.
  std::string_view prefix = typed.substr(typed.starts_with("--") ? 2 : 1);
  for (const auto& option : level.options) {
    if (option.hidden) continue;
    for (const auto& name : option.Names()) {
      if (name.starts_with(prefix)) out << (name.size() == 1 ? "-" : "--") << name << '\n';
    }
  }
}

void PrintCommandNames(const Command& level, std::ostream& out) {
  for (const auto& command : level.commands) {
    if (command.hidden) continue;
    out << command.name << '\n';
    for (const auto& alias : command.aliases) out << alias << '\n';
  }
}

}  // namespace

void PrintCompletion(const Command& root, std::span<const std::string> args, Console& console) {
  std::string_view typed;
  if (!args.empty() && args.back().starts_with("-")) {
    typed = args.back();
    args = args.first(args.size() - 1);
  }

  const Command* level = &root;
  std::vector<std::string> rest(args.begin(), args.end());
  while (true) {
    OptionSet options(level->options);
    auto remaining = ParseOptions(options, rest, {});
    // A parse error or an unknown word ends the descent, and the candidates come from the last
    // level reached.
    if (!remaining || remaining->empty()) break;
    const Command* command = level->FindCommand(remaining->front());
    if (command == nullptr) break;
    level = command;
    rest.assign(remaining->begin() + 1, remaining->end());
  }

  if (typed.empty()) {
    PrintCommandNames(*level, console.Out());
  } else {
    PrintOptionNames(*level, typed, console.Out());
  }
}

}  // namespace kv::cli
