// What the simulated OAuth 2.0 device authorisation server (RFC 8628)
// answers, set per test.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvtest {

// One answer of the token endpoint to a poll with a valid device code.
enum class TokenAnswer {
  kPending,       // 400 authorization_pending
  kSlowDown,      // 400 slow_down
  kGrant,         // 200 with the tokens
  kAccessDenied,  // 400 access_denied
  kExpiredToken,  // 400 expired_token
};

struct DeviceFlowSettings {
  // The values of the device authorisation answer. An empty verification_uri
  // stands for the server's own "<base URL>/device"; expires_in or interval
  // left empty are left out of the answer.
  std::string device_code = "sim-device-code";
  std::string user_code = "WDJB-MJHT";
  std::string verification_uri;
  std::optional<int> expires_in = 600;
  std::optional<int> interval = 0;

  // The token endpoint's answers to the polls of one device code, in order;
  // when they run out the last one repeats. A grant, access_denied or
  // expired_token ends the code: a later poll with it gets invalid_grant.
  // The server never expires a code by the clock, only by this script.
  std::vector<TokenAnswer> answers = {TokenAnswer::kGrant};

  // The grant. The access token is then accepted as a bearer token of user.
  // An empty access token or refresh token is left out of the answer (a
  // grant without an access token makes no token valid).
  std::string access_token = "sim-device-access-token";
  std::string refresh_token = "sim-device-refresh-token";
  std::string token_type = "Bearer";
  int token_expires_in = 3600;
  std::string user = "device-user";
};

// authorization_pending `pending` times, then the grant.
std::vector<TokenAnswer> ApproveAfter(int pending);

}  // namespace kvtest
