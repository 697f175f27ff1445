// The application level and the run of one command line.
//
//   cli::App app{.name = "kv", .usage = "...", .version = kVersion, ...};
//   kv::StdConsole console;
//   cli::Runtime runtime{.console = console, .env = cli::ProcessEnv};
//   std::optional<cli::Failure> failure = cli::Run(app, {argv + 1, argv + argc}, runtime);
//   // ... the program reports the failure and picks the exit status.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/cli/command.h"
#include "src/cli/option_set.h"
#include "src/utils/console.h"

namespace kv::cli {

struct App {
  // Shown in help and version output.
  std::string name = {};
  std::string usage = {};
  std::string usage_text = {};
  std::string description = {};
  std::string version = {};
  // Shown at the end of the application's help.
  std::string notice = {};
  std::vector<Option> options = {};
  Handler before = {};
  Handler action = {};
  std::vector<Command> commands = {};
};

struct Runtime {
  kv::Console& console;
  // Empty: no environment variable is set.
  EnvLookup env = {};
  // Per-run data handed to every context.
  std::any data = {};
};

// The process environment, for Runtime::env.
std::optional<std::string> ProcessEnv(const std::string& name);

// Runs the command line `args` (without the program's own name) and gives the
// failure that ended it: none on success and after help, version and
// completion output. Nothing of the failure is written here (an option the
// parser rejects has its usage message and help on standard output first);
// the program reports it and chooses the exit status.
//
// The framework adds the help option (-h) to every level, the version option
// (-v) to the application, the help command to every level with
// sub-commands, and bash completion through a last argument
// "--generate-bash-completion".
std::optional<Failure> Run(const App& app, const std::vector<std::string>& args, Runtime& runtime);

}  // namespace kv::cli
