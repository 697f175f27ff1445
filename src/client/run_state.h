// What one run of kv keeps between its hooks and its action: the current
// configuration, the output switch and the configuration folder. It rides in
// the command-line runtime's per-run data slot; there is no global state.
#pragma once

#include <memory>
#include <string>

#include "src/cli/context.h"
#include "src/client/config/configuration.h"
#include "src/utils/clock.h"
#include "src/utils/logger.h"

namespace kv::client {

struct RunState {
  // Warnings of the configuration loads; must outlive the run.
  Logger* logger = nullptr;
  // As SetGlobals last kept it. Before the first load: the default
  // configuration, whose aliases every load starts from.
  Configuration current = DefaultConfiguration();
  // Results as JSON (option json).
  bool json = false;
  // The configuration folder (option config-dir).
  std::string config_dir = {};
  // The process environment (NO_COLOR decides about colours).
  cli::EnvLookup env = {};
  // Time for everything the run reads or waits on: "now" of the time
  // options, polling pace, session expiry.
  std::shared_ptr<Clock> clock = SystemClock();
};

// The run's state, or an error when the program did not attach one.
sdk::Expected<RunState*> GetRunState(cli::Context& context);

}  // namespace kv::client
