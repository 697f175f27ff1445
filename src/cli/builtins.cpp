/*
 * Completes the program's command tree before any word is parsed. BuildTree copies the application
 * into a root command, AddBuiltins walks that copy and adds the help command and help option where
 * their names are free, and the version option joins the root last.
 */
#include "src/cli/builtins.h"

#include "src/cli/context.h"
#include "src/cli/help.h"

namespace kv::cli {
namespace {

// Adds `option` under the names no option of `options` uses yet; nothing when
// its main name is taken.
void AddOption(std::vector<Option>& options, Option option) {
  auto taken = [&](const std::string& name) {
    for (const auto& existing : options) {
      if (existing.HasName(name)) return true;
    }
    return false;
  };
  if (taken(option.name)) return;
  // A taken alias is dropped while the option stays: if the program already uses "v", the version
  // option is added as "--version" alone.
  std::erase_if(option.aliases, taken);
  options.push_back(std::move(option));
}

// `help` shows the help of the level it belongs to; `help X` that of its
// sub-command X.
std::optional<Failure> HelpAction(Context& context) {
  // This command is only ever added beneath another level, so there is a parent.
  const Context& level = *context.parent();
  if (context.args().empty()) {
    ShowHelp(level);
    return {};
  }
  const std::string& topic = context.args().front();
  const Command* command = level.command().FindCommand(topic);
  if (command == nullptr) return Failure::NoSuchCommand("No help topic for '" + topic + "'");
  context.console().Out() << HelpText(*command, level.path() + " " + command->name, nullptr);
  return {};
}

void AddBuiltins(Command& level) {
  // The existing sub-commands come first; help is appended afterwards and gets its own call below,
  // which goes no deeper because it has no sub-commands.
  for (auto& command : level.commands) AddBuiltins(command);
  if (!level.commands.empty() && level.FindCommand("help") == nullptr) {
    Command help{.name = "help",
                 .usage = "Shows a list of commands or help for one command",
                 .usage_text = "",
                 .action = HelpAction};
    if (level.FindCommand("h") == nullptr) help.aliases.push_back("h");
    AddBuiltins(help);
    level.commands.push_back(std::move(help));
  }
  AddOption(level.options, kHelpOption.Define({.aliases = {"h"}, .usage = "show help"}));
}

}  // namespace

Command BuildTree(const App& app) {
  Command root{.name = app.name,
               .usage = app.usage,
               .usage_text = app.usage_text,
               .description = app.description,
               .options = app.options,
               .before = app.before,
               .action = app.action,
               .commands = app.commands};
  AddBuiltins(root);
  if (!app.version.empty()) {
    AddOption(root.options, kVersionOption.Define({.aliases = {"v"}, .usage = "print the version"}));
  }
  return root;
}

}  // namespace kv::cli
