#include "src/commands/config_save.h"

#include "src/client/action.h"
#include "src/commands/config_formatter.h"

namespace kv::commands {

std::optional<cli::Failure> ConfigSave(cli::Context& context, client::RunState& run) {
  const client::Configuration saved = run.current.ToSave();
  if (auto error = saved.Save()) return *error;
  return client::PrintResult(context, run, ConfigFormatter(saved), "Can't marshal config into JSON");
}

}  // namespace kv::commands
