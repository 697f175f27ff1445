// What one run of kv keeps between its hooks and its action: the seams of
// the run, the current configuration, the output switch and the
// configuration folder. It rides in the command-line runtime's per-run data
// slot; there is no global state.
#pragma once

#include <memory>
#include <string>

#include "src/cli/context.h"
#include "src/client/config/configuration.h"
#include "src/client/started_work.h"
#include "src/utils/seams.h"

namespace kv::client {

struct RunState {
  // The outside world: console, logger, clock, environment, HTTP clients,
  // ...; must outlive the run.
  const Seams* seams = nullptr;
  // As SetGlobals last kept it. Before the first load: the default
  // configuration, whose aliases every load starts from.
  Configuration current = DefaultConfiguration();
  // Results as JSON (option json).
  bool json = false;
  // The configuration folder (option config-dir).
  std::string config_dir = {};
  // Connect without signing in (option anonymous).
  bool anonymous = false;
  // Keep the device flow's session on disk, and renew its token (options
  // persist-session and persist-session-renew).
  bool persist_session = true;
  bool persist_session_renew = false;
  // What the run made or set going on the server, which a failure after it
  // names; shared with the program, which tells it also when the run ends
  // by an exception.
  std::shared_ptr<StartedWork> work = std::make_shared<StartedWork>();
};

// The run's state, or an error when the program did not attach one.
sdk::Expected<RunState*> GetRunState(cli::Context& context);

}  // namespace kv::client
