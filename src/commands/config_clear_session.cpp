/*
 * Finds the session file from the configuration folder and the selected alias's device settings,
 * and returns the result of removing it.
 */
#include "src/commands/config_clear_session.h"

#include "src/client/connection/session_file.h"

namespace kv::commands {

std::optional<cli::Failure> ConfigClearSession(cli::Context& /*context*/, client::RunState& run) {
  return client::SessionFile::Open(run.config_dir, run.current.CurrentAlias().device, run.seams->clock,
                                   run.seams->logger)
      .Remove();
}

}  // namespace kv::commands
