// The OAuth 2.0 device authorisation grant (RFC 8628): the user opens an
// address in a browser and types a code, while kv polls the token endpoint
// until the tokens are granted. The tokens are kept as a stored session for
// an hour (session_store.h).
#pragma once

#include <string>

#include "sdk/core/error.h"
#include "src/cli/option_set.h"
#include "src/client/config/alias_configuration.h"
#include "src/client/connection/session_store.h"
#include "src/utils/seams.h"

namespace kv::client {

// What the device flow takes from the run.
struct DeviceFlowRun {
  // The prompt's console and environment, the logger, the clock of the
  // polling and of session expiry, the authorisation server's HTTP client
  // and the browser.
  const Seams& seams;
  // Prompt as JSON, and open no browser.
  bool json = false;
  // Options persist-session (read and write stored sessions) and
  // persist-session-renew (never reuse a stored one).
  bool persist_session = true;
  bool persist_session_renew = false;
};

// One full device authorisation against the settings' endpoints: asks for a
// code, prints the prompt, opens the address in the browser (text mode,
// http and https addresses only), then polls the token endpoint every
// `interval` seconds of the answer (5 when it gives none; 5 more after each
// slow_down) until a grant, an error answer, or the end of the code's
// lifetime (`expires_in` of the answer, else 15 minutes). The session
// expires one hour from now. The authorisation server's HTTP client has the
// default settings (none of the configuration folder's roots), with proxies
// from the run's environment; its answers are read up to 1 MiB, past which
// the authorisation fails ("the answer is larger than 1 MiB").
sdk::Expected<StoredSession> GetAccessTokenFromDeviceFlow(const DeviceFlowRun& run,
                                                          const DeviceFlowAliasConfiguration& settings);

}  // namespace kv::client
