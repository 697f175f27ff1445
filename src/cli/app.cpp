/*
 * Runs one command line from the root of the command tree down to the command it names. Run builds
 * the tree, answers a completion request at once, and otherwise hands the words to RunLevel, which
 * parses one level's options and then calls itself for the sub-command named next. Hooks therefore
 * run from the outermost level inwards, and the first failure ends the descent and is returned
 * through the levels above.
 */
#include "src/cli/app.h"

#include <cstdlib>
#include <ostream>
#include <span>

#include "src/cli/argument_check.h"
#include "src/cli/builtins.h"
#include "src/cli/completion.h"
#include "src/cli/context.h"
#include "src/cli/help.h"
#include "src/cli/parser.h"
#include "src/utils/logger.h"

namespace kv::cli {
namespace {

// Parses the options of `level` from `args`, checks the arguments it declares,
// then runs its before-hook and either the sub-command named by the first
// remaining argument or its action.
std::optional<Failure> RunLevel(RunShared& run, const EnvLookup& env, const Command& level, std::string path,
                                std::span<const std::string> args, Context* parent) {
  const App* app = parent == nullptr ? &run.app : nullptr;
  OptionSet options(level.options);
  bool ended_by_dashes = false;
  auto rest = ParseOptions(options, args, env, &ended_by_dashes);
  if (!rest) {
    run.console.Out() << "Incorrect Usage: " << ScreenMessage(rest.error().Text()) << "\n\n"
                      << HelpText(level, path, app);
    return rest.error();
  }

  Context context(run, level, std::move(path), std::move(options), std::move(*rest), parent);
  // Help and version come before the argument check and the hook, so they work even when the
  // arguments would be refused.
  if (context.Get(kHelpOption)) {
    ShowHelp(context);
    return {};
  }
  if (app && !app->version.empty() && context.Get(kVersionOption)) {
    run.console.Out() << app->name << " version " << app->version << '\n';
    return {};
  }

  if (auto failure = CheckArguments(context, ended_by_dashes)) return failure;
  if (level.before) {
    if (auto failure = level.before(context)) return failure;
  }

  const std::vector<std::string>& remaining = context.args();
  if (!remaining.empty()) {
    if (const Command* command = level.FindCommand(remaining.front())) {
      // This level's context stays on the stack during the call, so the child's parent pointer and
      // the span over the remaining words stay valid.
      return RunLevel(run, env, *command, context.path() + " " + command->name, std::span(remaining).subspan(1),
                      &context);
    }
  }
  // A word that names no sub-command goes to the action if there is one; only a group without an
  // action reports it as an error.
  if (level.action) return level.action(context);
  if (!remaining.empty() && !level.commands.empty()) {
    return Failure::NoSuchCommand("No help topic for '" + remaining.front() + "'");
  }
  ShowHelp(context);
  return {};
}

}  // namespace

std::optional<std::string> ProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<Failure> Run(const App& app, const std::vector<std::string>& args, Runtime& runtime) {
  Command root = BuildTree(app);
  Console& console = runtime.console;

  if (!args.empty() && args.back() == kCompletionFlag) {
    PrintCompletion(root, std::span(args).first(args.size() - 1), console);
    console.Out().flush();
    return std::nullopt;
  }

  RunShared run{app, console, runtime.data};
  std::optional<Failure> failure = RunLevel(run, runtime.env, root, app.name, args, nullptr);
  console.Out().flush();
  return failure;
}

}  // namespace kv::cli
