// Authentication area of the simulated server: the current-user call with
// bearer tokens and basic authorisation, and an OAuth 2.0 device
// authorisation server (RFC 8628) whose token answers each test scripts.
#include <algorithm>
#include <expected>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "sdk/core/ascii.h"
#include "tests/fake/sim_credentials.h"
#include "tests/fake/sim_form.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

constexpr std::string_view kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";
constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

// The numeric user_id is derived from the id: user 1 gets 1001.
nlohmann::json UserRecord(const SimUser& user) {
  nlohmann::json record = {
      {"id", user.id},
      {"user_id", 1000 + user.id},
      {"group_id", 100},
      {"is_admin", false},
      {"created_at", "2024-01-02T03:04:05Z"},
      {"updated_at", "2024-01-02T03:04:05Z"},
  };
  // For a user with an empty name both keys are left out, not sent as empty strings.
  if (!user.name.empty()) {
    record["username"] = user.name;
    record["email"] = user.name + "@example.test";
  }
  return record;
}

// Gives a pointer into auth.users, not a copy, so it is good only while that element stays in
// place. Null means that no user has the name.
const SimUser* FindUser(const AuthState& auth, const std::string& name) {
  auto it = std::ranges::find(auth.users, name, &SimUser::name);
  return it == auth.users.end() ? nullptr : &*it;
}

// GET /api/v2/users/me.
SimResponse ShowCurrentUser(const AuthState& auth, const SimRequest& request) {
  auto user = SignedInUser(auth, request);
  if (!user) return user.error();
  // The first * opens the expected, the second follows the pointer to the user.
  return JsonResponse(200, UserRecord(**user));
}

// An OAuth 2.0 error answer (RFC 6749, section 5.2).
SimResponse OAuthError(const std::string& error, const std::string& description) {
  // The status is 400 for the polling answers too, so a client has to tell "authorization_pending"
  // from a final refusal by the "error" field.
  SimResponse response = JsonResponse(400, {{"error", error}, {"error_description", description}});
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

bool IsForm(const SimRequest& request) {
  const std::string type = sdk::AsciiLower(request.Header("Content-Type").value_or(""));
  // The character after the type must be the end or a ";". So "application/x-www-form-urlencoded;
  // charset=utf-8" is accepted, while a longer type that merely starts the same way is not. A
  // request without the header compares as an empty string and fails.
  return type.starts_with(kFormType) && (type.size() == kFormType.size() || type[kFormType.size()] == ';');
}

// The form of an OAuth request, or the invalid_request answer to it.
std::expected<std::map<std::string, std::string>, SimResponse> ReadForm(const SimRequest& request) {
  if (!IsForm(request)) return std::unexpected(OAuthError("invalid_request", "expected a form-encoded body"));
  auto form = ParseForm(request.body);
  if (!form) return std::unexpected(OAuthError("invalid_request", "malformed or repeated form parameter"));
  return *form;
}

// A missing parameter and an empty one look the same to the callers, which reject both with one
// empty() check.
std::string Field(const std::map<std::string, std::string>& form, const std::string& name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

// POST /oauth/device/code: hands out the configured device code (handing it
// out again starts its script afresh).
SimResponse AuthorizeDevice(SimState& state, const SimRequest& request) {
  auto form = ReadForm(request);
  if (!form) return form.error();
  std::string client_id = Field(*form, "client_id");
  if (client_id.empty()) return OAuthError("invalid_request", "client_id is required");

  const DeviceFlowSettings& settings = state.auth.device_flow;
  // The assignment replaces an earlier entry for the same code, so the poll count returns to 0 and
  // the code now belongs to the client that asked last.
  state.auth.device_codes[settings.device_code] = DeviceCodeState{client_id, 0};
  nlohmann::json answer = {
      {"device_code", settings.device_code},
      {"user_code", settings.user_code},
      {"verification_uri", settings.verification_uri.empty() ? state.base_url + "/device" : settings.verification_uri},
  };
  // An unset expires_in or interval is left out of the answer, not sent as null.
  if (settings.expires_in) answer["expires_in"] = *settings.expires_in;
  if (settings.interval) answer["interval"] = *settings.interval;
  SimResponse response = JsonResponse(200, answer);
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

// POST /oauth/token with the device code grant: the next scripted answer.
SimResponse IssueToken(SimState& state, const SimRequest& request) {
  auto form = ReadForm(request);
  if (!form) return form.error();
  std::string grant_type = Field(*form, "grant_type");
  std::string device_code = Field(*form, "device_code");
  std::string client_id = Field(*form, "client_id");
  if (grant_type.empty()) return OAuthError("invalid_request", "grant_type is required");
  if (grant_type != kDeviceCodeGrant) return OAuthError("unsupported_grant_type", "only the device code grant");
  if (device_code.empty() || client_id.empty()) {
    return OAuthError("invalid_request", "device_code and client_id are required");
  }
  auto code = state.auth.device_codes.find(device_code);
  // Codes that were granted, denied or expired have been erased from the map, so polling one again
  // ends here.
  if (code == state.auth.device_codes.end()) return OAuthError("invalid_grant", "unknown or ended device code");
  // This refusal comes before the poll is counted, so a request from the wrong client neither
  // advances the script nor uses up the code.
  if (code->second.client_id != client_id) return OAuthError("invalid_grant", "device code of another client");

  const DeviceFlowSettings& settings = state.auth.device_flow;
  TokenAnswer answer = TokenAnswer::kGrant;
  // The poll count picks the answer and the last one repeats. With {kPending, kGrant}, poll 0
  // gives pending and poll 1 the grant; with {kPending} alone the code stays pending for good. An
  // empty script grants at once, and checking for it first keeps size() - 1 from wrapping around.
  if (!settings.answers.empty()) answer = settings.answers[std::min(code->second.polls, settings.answers.size() - 1)];
  // Counted before the switch because some of its cases erase the entry, after which code may no
  // longer be used.
  ++code->second.polls;

  // Pending and slow_down leave the code in place for the next poll; the other answers end it.
  switch (answer) {
    case TokenAnswer::kPending:
      return OAuthError("authorization_pending", "the user has not approved the request yet");
    case TokenAnswer::kSlowDown:
      return OAuthError("slow_down", "polling too often");
    case TokenAnswer::kAccessDenied:
      state.auth.device_codes.erase(code);
      return OAuthError("access_denied", "the user denied the request");
    case TokenAnswer::kExpiredToken:
      state.auth.device_codes.erase(code);
      return OAuthError("expired_token", "the device code has expired");
    case TokenAnswer::kGrant:
      break;
  }
  state.auth.device_codes.erase(code);
  // The user has to exist before the token names it, or SignedInUser would find the token but no
  // user and answer 404.
  state.auth.UserNamed(settings.user);
  nlohmann::json grant = {
      {"token_type", settings.token_type},
      {"expires_in", settings.token_expires_in},
  };
  // An empty access token is neither answered nor registered, so the grant comes without
  // "access_token" and no empty key enters the tokens.
  if (!settings.access_token.empty()) {
    state.auth.tokens[settings.access_token] = settings.user;
    grant["access_token"] = settings.access_token;
  }
  if (!settings.refresh_token.empty()) grant["refresh_token"] = settings.refresh_token;
  SimResponse response = JsonResponse(200, grant);
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

}  // namespace

// When a request carries several Authorization lines, the first one decides,
// as behind the usual web frameworks, which read a header's first value.
std::expected<const SimUser*, SimResponse> SignedInUser(const AuthState& auth, const SimRequest& request) {
  auto header = request.Header("Authorization");
  if (!header) return std::unexpected(GenericErrorResponse(401, "You need to sign in before continuing."));
  auto credentials = ParseAuthorization(*header);
  if (!credentials) return std::unexpected(GenericErrorResponse(401, "Unsupported or malformed credentials."));

  const SimUser* user = nullptr;
  if (auto* bearer = std::get_if<BearerCredentials>(&*credentials)) {
    auto token = auth.tokens.find(bearer->token);
    if (token == auth.tokens.end()) return std::unexpected(GenericErrorResponse(401, "Invalid access token."));
    // This can give null when the token names a user that is not in auth.users. That case falls
    // through to the 404 below, whereas an unknown name in basic credentials is a 401.
    user = FindUser(auth, token->second);
  } else {
    const auto& basic = std::get<BasicCredentials>(*credentials);
    user = FindUser(auth, basic.user);
    // An optional password without a value differs from every string, the empty one included. A
    // user created through AddToken or a device grant therefore cannot use basic authorisation
    // until AddUser sets a password.
    if (user && user->password != basic.password) user = nullptr;
    if (!user) return std::unexpected(GenericErrorResponse(401, "Invalid user name or password."));
  }
  if (!user) return std::unexpected(ModelErrorResponse(404, {"User not found"}));
  return user;
}

// ApproveAfter(2) gives pending, pending, grant. A negative count is taken as 0, since the cast to
// size_t would turn it into a huge length.
std::vector<TokenAnswer> ApproveAfter(int pending) {
  std::vector<TokenAnswer> answers(static_cast<size_t>(std::max(pending, 0)), TokenAnswer::kPending);
  answers.push_back(TokenAnswer::kGrant);
  return answers;
}

// Finds the user or creates one without a password. The id is the size before the insertion plus
// one, so the first user gets 1 and the second 2; ids stay unique as long as users are not
// removed.
SimUser& AuthState::UserNamed(const std::string& name) {
  auto it = std::ranges::find(users, name, &SimUser::name);
  if (it != users.end()) return *it;
  users.push_back(SimUser{static_cast<int>(users.size()) + 1, name, std::nullopt});
  return users.back();
}

// The handlers refer to state and need it to outlive the router. The device call gets the whole
// state because it also reads base_url.
void AddAuthRoutes(SimRouter& router, SimState& state) {
  router.Add("GET", std::string(SimServer::kUsersMePath),
             [&state](const SimRequest& request, const PathParams&) { return ShowCurrentUser(state.auth, request); });
  router.Add("POST", std::string(SimServer::kDeviceAuthorizationPath),
             [&state](const SimRequest& request, const PathParams&) { return AuthorizeDevice(state, request); });
  router.Add("POST", std::string(SimServer::kTokenPath),
             [&state](const SimRequest& request, const PathParams&) { return IssueToken(state, request); });
}

// For a name that already exists this keeps the id and replaces the password.
void SimServer::AddUser(const std::string& name, const std::string& password) {
  std::lock_guard lock(mu_);
  state_->auth.UserNamed(name).password = password;
}

// Adding a token again moves it to the new user; the user is created first so that the token
// resolves.
void SimServer::AddToken(const std::string& token, const std::string& user) {
  std::lock_guard lock(mu_);
  state_->auth.UserNamed(user);
  state_->auth.tokens[token] = user;
}

// Device codes already handed out keep their poll counts, and their next poll reads the answers of
// the new settings.
void SimServer::SetDeviceFlow(DeviceFlowSettings settings) {
  std::lock_guard lock(mu_);
  state_->auth.device_flow = std::move(settings);
}

std::string SimServer::DeviceAuthorizationURL() const { return BaseURL() + std::string(kDeviceAuthorizationPath); }

std::string SimServer::TokenURL() const { return BaseURL() + std::string(kTokenPath); }

}  // namespace kvtest
