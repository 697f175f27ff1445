// The application's options, and the connection options that config save and
// config review take again after their own names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/cli/option.h"

namespace kv::commands {

// The names of the application's options: each is written once, here, and
// used both where the option is defined and where it is read.
namespace flag {
inline constexpr std::string_view kJson = "json";
inline constexpr std::string_view kConfig = "config";
inline constexpr std::string_view kConfigDir = "config-dir";
inline constexpr std::string_view kAlias = "alias";
inline constexpr std::string_view kUrl = "url";
inline constexpr std::string_view kAccessToken = "access-token";
inline constexpr std::string_view kRefreshToken = "refresh-token";
inline constexpr std::string_view kAuthorizationEndpoint = "authorization-endpoint";
inline constexpr std::string_view kTokenEndpoint = "token-endpoint";
inline constexpr std::string_view kClientId = "client-id";
inline constexpr std::string_view kScopes = "scopes";
inline constexpr std::string_view kPersistSession = "persist-session";
inline constexpr std::string_view kPersistSessionRenew = "persist-session-renew";
inline constexpr std::string_view kUsername = "username";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kAnonymous = "anonymous";
}  // namespace flag

// json, config, config-dir (default: `default_config_dir`), then the
// connection options.
std::vector<cli::Option> GlobalFlags(const std::string& default_config_dir);

// alias, url, access-token, refresh-token, authorization-endpoint,
// token-endpoint, client-id, scopes, persist-session, persist-session-renew,
// username, password, anonymous.
std::vector<cli::Option> ConnectionFlags();

}  // namespace kv::commands
