// The device flow as the connection uses it: a stored session when there is
// a valid one, else a new authorisation.
#pragma once

#include <string>

#include "sdk/core/error.h"
#include "src/client/config/alias_configuration.h"
#include "src/client/connection/device_flow.h"
#include "src/client/connection/session_file.h"

namespace kv::client {

struct DeviceFlowTokens {
  std::string access_token;
  std::string refresh_token;
};

// The tokens for the settings: those of a valid stored session unless
// persist-session is off or persist-session-renew is on, else those of a new
// authorisation. A stored session that cannot be read (something other than
// a regular file in its place) logs "Can't load session" and counts as none;
// one that belongs to another user is an error, and nothing else is done.
// With persist-session on, a stored session used is written back to the
// file it was read from (its expiry unchanged; not when that file changed
// meanwhile), a new one is stored, and a failed authorisation deletes the
// stored one it read (or, not reading it, found as the authorisation began)
// if that is still there: another run's session stored meanwhile stays
// (see SessionFile::Remove). A failed authorisation logs "Can't generate access token" and
// gives empty tokens; a failure to store (something other than a regular file
// at the session's name, say, which is left as it is) logs "Can't persist
// session" and keeps the tokens. The stored session is the one of `file`,
// the session file of the settings.
sdk::Expected<DeviceFlowTokens> InitDeviceFlow(const DeviceFlowRun& run, const DeviceFlowAliasConfiguration& settings,
                                               SessionFile& file);

}  // namespace kv::client
