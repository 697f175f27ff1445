// Reading the credentials of an Authorization header value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kvtest {

struct BearerCredentials {
  std::string token;
};

struct BasicCredentials {
  std::string user;
  std::string password;
};

using Credentials = std::variant<BearerCredentials, BasicCredentials>;

// "Bearer <token>" or "Basic <base64 of user:password>", the scheme in any
// case. Another scheme, an empty token, or Basic credentials that are not
// valid base64 or hold no ":" give nullopt.
std::optional<Credentials> ParseAuthorization(std::string_view value);

}  // namespace kvtest
