// An OAuth 2.0 token source: put under ContextOAuth2 in the call context, its
// current token becomes the Authorization header of every request.
#pragma once

#include <string>

#include "sdk/core/error.h"

namespace sdk {

struct OAuth2Token {
  std::string AccessToken;
  // "Bearer" when empty.
  std::string TokenType;
};

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual Expected<OAuth2Token> Token() = 0;
};

}  // namespace sdk
