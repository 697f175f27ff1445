// Where a device-flow session is stored: one file per combination of the
// four device-flow settings, in the folder "sessions" of the configuration
// folder.
#pragma once

#include <string>

#include "sdk/core/error.h"
#include "src/client/config/alias_configuration.h"

namespace kv::client {

// <config_dir>/sessions/<Hash() of the settings>
sdk::Expected<std::string> SessionFilePath(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings);

// Deletes the stored session of the settings (the file a link of the user's
// leads to, where the session was written, not the link), and the
// temporaries that runs killed while writing it left; a session that does
// not exist is no error, a link of another user's is.
sdk::Status RemoveStoredSession(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings);

}  // namespace kv::client
