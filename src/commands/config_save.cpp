#include "src/client/run_state.h"
#include "src/commands/config_actions.h"
#include "src/commands/config_formatter.h"

namespace kv::commands {

cli::Outcome ConfigSave(cli::Context& context) {
  auto state = client::GetRunState(context);
  if (!state) return state.error();
  client::RunState& run = **state;
  if (auto error = run.current.Save()) return *error;
  if (auto error = client::Print(context.console(), run.env, run.json, ConfigFormatter(run.current))) {
    run.logger->Fatal("Can't marshal config into JSON", {{"error", error->Text()}});
    return cli::Outcome::Exit("", 1);
  }
  return {};
}

}  // namespace kv::commands
