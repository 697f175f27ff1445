// The application's options, and the connection options that config save and
// config review take again after their own names.
#pragma once

#include <string>
#include <vector>

#include "src/cli/option.h"
#include "src/client/config/global_option_names.h"

namespace kv::commands {

// json, config, config-dir (default: `default_config_dir`), then the
// connection options.
std::vector<cli::Option> GlobalFlags(const std::string& default_config_dir);

// alias, url, access-token, refresh-token, authorization-endpoint,
// token-endpoint, client-id, scopes, persist-session, persist-session-renew,
// username, password, anonymous.
std::vector<cli::Option> ConnectionFlags();

}  // namespace kv::commands
