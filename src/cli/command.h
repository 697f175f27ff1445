// The levels of the command tree: the application, command groups and
// commands. A group is a command with sub-commands (and usually no action).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/cli/failure.h"
#include "src/cli/option.h"

namespace kv::cli {

class Context;

// A before-hook or an action: no failure, or how it failed.
using Handler = std::function<std::optional<Failure>(Context&)>;

struct Command {
  std::string name = {};
  std::vector<std::string> aliases = {};
  // One line shown next to the name in command lists.
  std::string usage = {};
  // Replaces the generated "USAGE:" line of the help.
  std::string usage_text = {};
  std::string description = {};
  // Groups the sub-commands of a level in its help; empty for none.
  std::string category = {};
  bool hidden = false;
  std::vector<Option> options = {};
  // The words the action takes after the options, for a command without
  // sub-commands. A word beyond `max_args` is a usage error naming it; unset,
  // any number is taken. With `args_are_not_options`, a word spelled as an
  // option of this level or a level above (its name before any "=") is one
  // too, unless a lone "--" ended the options. Both are found before the
  // before-hook and the action run; without either, the action gets every
  // word as it is.
  std::optional<size_t> max_args = std::nullopt;
  bool args_are_not_options = false;
  // Runs after this level's options are parsed, before anything below.
  Handler before = {};
  // Runs when no sub-command is named.
  Handler action = {};
  std::vector<Command> commands = {};

  bool HasName(std::string_view name) const;
  // The sub-command called `name` (or aliased so), or null.
  const Command* FindCommand(std::string_view name) const;
};

}  // namespace kv::cli
