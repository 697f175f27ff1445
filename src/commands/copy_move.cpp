/*
 * Adds two commands that share one description, one option list and one action, and differ in name
 * and alias. SetupCopyMove makes the shared parts once and passes them to NewCopyMoveCommand for
 * each command. On a run, ApplyDefaultOptions is the step set before the action, and DoCopyMove
 * then tells copy from move by the name of the command it finds in its context.
 */
#include "src/commands/copy_move.h"

#include <string>

#include "src/client/action.h"
#include "src/commands/copy_move_action.h"
#include "src/tasks/options/callback_option.h"
#include "src/tasks/options/default_options.h"
#include "src/tasks/options/run_flags.h"
#include "src/tasks/options/task_flags.h"

namespace kv::commands {
namespace {

// The callback types are asked of tasks::CallbackTypesText when the text is built, while the
// script extensions are written out here, so a new extension has to be added by hand.
std::string CopyMoveDescription() {
  return "\n"
         "SOURCES AND DESTINATION:\n"
         "   Basic format is either\n"
         "\t - 'container-name/path/to/dir-or-file'\n"
         "\t - 'kal://container-name/path/to/dir-or-file'\n"
         "\t - 'kal://primary-name/path/to/dir-or-file'.\n"
         "\t - 'kal-cloud://connector-name/bucket-name/path/to/dir-or-file'.\n"
         "\t - 'kal-nas://nas-name/share-name/path/to/dir-or-file'.\n"
         "   \n"
         "   If the dir or file is on secondary, suffix it with '?pool=id-or-name'. "
         "Eg. 'kal://container/path/file?pool=30'.\n"
         "\n"
         "CALLBACKS:\n"
         "   Format is '--callback=type:./path/to/script'.\n"
         "   Type is one of " +
         tasks::CallbackTypesText() +
         ".\n"
         "   Path to script is on your local machine. Content will be read and uploaded as-is. "
         "No imports within this script will be uploaded.\n"
         "   Extension of this script determine the language. Should be one of [.js .cjs .py].\n";
}

// no-run, name, comment, the task options, task-md, files-md, callback, then
// the run options.
std::vector<cli::Option> CopyFlags() {
  // name gets a text for its default, not a value: DoCopyMove asks IsSet and generates the name
  // itself when the option was not given.
  std::vector<cli::Option> flags{
      flag::kNoRun.Define({.usage = "just create the task, don't run it", .category = "EXECUTION"}),
      flag::kName.Define(
          {.aliases = {"n"}, .usage = "name of the task", .default_text = "Automatically generated", .category = "BASE"}),
      flag::kComment.Define({.usage = "comment of the task", .category = "BASE"}),
  };
  for (auto& option : tasks::OptionFlags()) flags.push_back(std::move(option));
  for (auto& option : tasks::MetadataFlags()) flags.push_back(std::move(option));
  flags.push_back(tasks::CallbackFlag());
  for (auto& option : tasks::RunFlags()) flags.push_back(std::move(option));
  return flags;
}

// The name is more than a label: with "copy" the usage reads "create copy task", and DoCopyMove
// sends the same word as the workflow action, so renaming a command here changes what the server
// gets.
cli::Command NewCopyMoveCommand(const std::string& name, const std::string& alias, const std::string& description,
                                const std::vector<cli::Option>& flags) {
  return {.name = name,
          .aliases = {alias},
          .usage = "create " + name + " task",
          .usage_text = "kv " + name + " [command options] SOURCE [SOURCE...] [DESTINATION]",
          .description = description,
          .options = flags,
          .args_are_not_options = true,
          .before = tasks::ApplyDefaultOptions,
          .action = client::WithRunState(DoCopyMove)};
}

}  // namespace

void SetupCopyMove(cli::App& app) {
  const std::string description = CopyMoveDescription();
  const std::vector<cli::Option> flags = CopyFlags();
  app.commands.push_back(NewCopyMoveCommand("copy", "cp", description, flags));
  app.commands.push_back(NewCopyMoveCommand("move", "mv", description, flags));
}

}  // namespace kv::commands
