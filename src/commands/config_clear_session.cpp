#include "src/client/session_file.h"
#include "src/commands/config_actions.h"

namespace kv::commands {

cli::Outcome ConfigClearSession(cli::Context& /*context*/, client::RunState& run) {
  return client::RemoveStoredSession(run.config_dir, run.current.CurrentAlias().device);
}

}  // namespace kv::commands
