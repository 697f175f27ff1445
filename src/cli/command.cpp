/*
 * Matches a word exactly, letter case included, against names and aliases; the first matching
 * sub-command in list order wins.
 */
#include "src/cli/command.h"

#include <algorithm>

namespace kv::cli {

bool Command::HasName(std::string_view n) const {
  return n == name || std::find(aliases.begin(), aliases.end(), n) != aliases.end();
}

const Command* Command::FindCommand(std::string_view n) const {
  for (const auto& command : commands) {
    if (command.HasName(n)) return &command;
  }
  return nullptr;
}

}  // namespace kv::cli
