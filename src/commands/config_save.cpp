#include "src/commands/config_save.h"

#include "src/client/action.h"
#include "src/commands/config_formatter.h"

namespace kv::commands {

std::optional<cli::Failure> ConfigSave(cli::Context& context, client::RunState& run) {
  if (auto error = run.current.Save()) return *error;
  if (auto error = client::Print(context.console(), run.seams->env, run.json, ConfigFormatter(run.current))) {
    return client::Fatal(run, "Can't marshal config into JSON", *error);
  }
  return {};
}

}  // namespace kv::commands
