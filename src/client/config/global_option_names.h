// The handles of the application's options: each is written once, here, and
// used both where the option is defined (the application's command line) and
// where it is read (the configuration hook).
#pragma once

#include <string>

#include "src/cli/option.h"

namespace kv::client::flag {

inline constexpr cli::Flag<bool> kJson{"json"};
inline constexpr cli::Flag<std::string> kConfig{"config"};
inline constexpr cli::Flag<std::string> kConfigDir{"config-dir"};
inline constexpr cli::Flag<std::string> kAlias{"alias"};
inline constexpr cli::Flag<std::string> kUrl{"url"};
inline constexpr cli::Flag<std::string> kAccessToken{"access-token"};
inline constexpr cli::Flag<std::string> kRefreshToken{"refresh-token"};
inline constexpr cli::Flag<std::string> kAuthorizationEndpoint{"authorization-endpoint"};
inline constexpr cli::Flag<std::string> kTokenEndpoint{"token-endpoint"};
inline constexpr cli::Flag<std::string> kClientId{"client-id"};
inline constexpr cli::Flag<std::string> kScopes{"scopes"};
inline constexpr cli::Flag<bool> kPersistSession{"persist-session"};
inline constexpr cli::Flag<bool> kPersistSessionRenew{"persist-session-renew"};
inline constexpr cli::Flag<std::string> kUsername{"username"};
inline constexpr cli::Flag<std::string> kPassword{"password"};
inline constexpr cli::Flag<bool> kAnonymous{"anonymous"};

}  // namespace kv::client::flag
