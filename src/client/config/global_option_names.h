// The names of the application's options: each is written once, here, and
// used both where the option is defined (the application's command line) and
// where it is read (the configuration hook and the connection).
#pragma once

#include <string_view>

namespace kv::client::flag {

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

}  // namespace kv::client::flag
