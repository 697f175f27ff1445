// Where a device-flow session is stored: one file per combination of the
// four device-flow settings, in the folder "sessions" of the configuration
// folder.
#pragma once

#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "src/client/config/alias_configuration.h"
#include "src/client/config/save_target.h"

namespace kv::client {

// <config_dir>/sessions/<Hash() of the settings>
sdk::Expected<std::string> SessionFilePath(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings);

// Whether a session may be written over, or deleted at, the target: only a
// regular file, or nothing, may be. Anything else at the name (a pipe, a
// socket, a device, a folder, here or where the user's link led the walk) is
// no session: replacing it would put the tokens in place of a terminal, say.
// It is left as it is, with the error "<verb> <path>: not a regular file"
// (or "is a folder").
sdk::Status CheckSessionFileKind(const SaveTarget& target, std::string_view verb);

// Deletes the stored session of the settings (the file a link of the user's
// leads to, where the session was written, not the link), and the
// temporaries that runs killed while writing it left; a session that does
// not exist is no error, a link of another user's is, and so is something
// other than a regular file at its name (left as it is).
sdk::Status RemoveStoredSession(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings);

}  // namespace kv::client
