#include "src/client/run_state.h"
#include "src/client/session_file.h"
#include "src/commands/config_actions.h"

namespace kv::commands {

cli::Outcome ConfigClearSession(cli::Context& context) {
  auto state = client::GetRunState(context);
  if (!state) return state.error();
  client::RunState& run = **state;
  return client::RemoveStoredSession(run.config_dir, run.current.CurrentAlias().device);
}

}  // namespace kv::commands
