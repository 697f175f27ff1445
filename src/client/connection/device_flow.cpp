#include "src/client/connection/device_flow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>

#include "sdk/core/excerpt.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/json_writer.h"
#include "sdk/core/url.h"
#include "src/client/connection/device_flow_browser.h"
#include "src/client/connection/device_flow_prompt.h"
#include "src/client/connection/http_client.h"
#include "src/client/output/shown_text.h"

namespace kv::client {
namespace {

using std::chrono::milliseconds;
// A string member of a JSON object, a number member as its text, or a
// member of another kind (true, an object: no text) but null.
struct Member {
  std::string text;
  sdk::JsonKind kind = sdk::JsonKind::String;
};
using Fields = std::map<std::string, Member>;

constexpr milliseconds kDefaultInterval = std::chrono::seconds(5);
constexpr milliseconds kSlowDownStep = std::chrono::seconds(5);
constexpr milliseconds kDefaultLifetime = std::chrono::minutes(15);
// The shortest wait between two polls: an answer's interval of 0 would
// otherwise poll back to back until the code expires.
constexpr milliseconds kMinimumInterval = std::chrono::seconds(1);
constexpr auto kSessionLifetime = std::chrono::hours(1);
constexpr std::string_view kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";
// The bound on an answer of the authorisation server, whose real answers are a
// few hundred bytes: far below the bound on the server's own answers.
constexpr std::size_t kMaxAuthorizationAnswerBytes = std::size_t{1} << 20;

// The members of a JSON object: strings, numbers as their text, and the
// kind of the others; null members are skipped, as absent. None when the
// text is not an object.
std::optional<Fields> ReadFields(std::string_view text) {
  Fields fields;
  sdk::JsonReader r(text);
  if (!r.BeginObject()) return std::nullopt;
  std::string key;
  while (r.NextMember(key)) {
    if (r.Peek() == sdk::JsonKind::String) {
      Member& member = fields[key] = Member{};
      r.ReadString(member.text);
    } else if (r.Peek() == sdk::JsonKind::Number) {
      std::string_view lexeme;
      r.ReadNumberLexeme(lexeme);
      fields[key] = Member{.text = std::string(lexeme), .kind = sdk::JsonKind::Number};
    } else if (r.Peek() == sdk::JsonKind::Null) {
      fields.erase(key);
      r.SkipValue();
    } else {
      fields[key] = Member{.text = {}, .kind = r.Peek()};
      r.SkipValue();
    }
  }
  if (r.Finish()) return std::nullopt;
  return fields;
}

std::string Field(const Fields& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second.text;
}

// A number of seconds of the answer, when present and not negative. Values
// beyond a day are taken as a day, which no device code outlives.
std::optional<milliseconds> Seconds(const Fields& fields, const std::string& name) {
  auto it = fields.find(name);
  double value = 0;
  if (it == fields.end() || !sdk::IsJsonNumber(it->second.text) || !sdk::LexemeToFloat64(it->second.text, value) ||
      !(value >= 0)) {
    return std::nullopt;
  }
  return milliseconds(static_cast<std::int64_t>(std::ceil(std::min(value, 86400.0) * 1000)));
}

// The OAuth error of an answer (RFC 6749, section 5.2): its code and
// description; for a success status whose body is no JSON object (a login
// page, say), that and the answer's content type; else the HTTP status.
sdk::Error AnswerError(const std::string& what, const sdk::HttpResponse& response, const Fields* fields) {
  if (fields != nullptr && fields->contains("error")) {
    std::string text = what + ": " + sdk::Excerpt(Field(*fields, "error"));
    if (std::string description = Field(*fields, "error_description"); !description.empty()) {
      text += ": " + sdk::Excerpt(description);
    }
    return sdk::Error(text);
  }
  if (fields == nullptr && response.StatusCode / 100 == 2) {
    const std::string type = response.Header.Get("Content-Type");
    return sdk::Error(what + ": the answer is not a JSON object (" + response.Status + ", " +
                      (type.empty() ? "no Content-Type" : "Content-Type " + sdk::Excerpt(type)) + ")");
  }
  return sdk::Error(what + ": " + response.Status);
}

sdk::Expected<sdk::HttpResponse> PostForm(sdk::HttpClient& http, const std::string& url, const sdk::QueryValues& form) {
  sdk::HttpRequest request{.Method = "POST",
                           .URL = url,
                           .Header = {},
                           .Body = sdk::EncodeQuery(form),
                           .Ctx = {},
                           .MaxAnswerBytes = kMaxAuthorizationAnswerBytes};
  request.Header.Set("Content-Type", "application/x-www-form-urlencoded");
  request.Header.Set("Accept", "application/json");
  return http.Do(request);
}

struct Authorization {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  milliseconds interval = kDefaultInterval;
  milliseconds lifetime = kDefaultLifetime;
};

// The device authorisation request (RFC 8628, section 3.1).
sdk::Expected<Authorization> RequestCode(sdk::HttpClient& http, const DeviceFlowAliasConfiguration& settings) {
  const std::string what = "device authorization request";
  sdk::QueryValues form{{"client_id", {settings.client_id}}};
  if (settings.scopes && !settings.scopes->empty()) {
    std::string scope;
    for (const auto& s : *settings.scopes) scope += (scope.empty() ? "" : " ") + s;
    form["scope"] = {scope};
  }
  auto response = PostForm(http, settings.auth_endpoint, form);
  if (!response) return sdk::Unexpected(what + ": " + response.error().Text());
  auto fields = ReadFields(response->Body);
  if (response->StatusCode != 200 || !fields || fields->contains("error")) {
    return sdk::Unexpected(AnswerError(what, *response, fields ? &*fields : nullptr));
  }
  Authorization code{.device_code = Field(*fields, "device_code"),
                     .user_code = Field(*fields, "user_code"),
                     .verification_uri = Field(*fields, "verification_uri"),
                     .interval = std::max(Seconds(*fields, "interval").value_or(kDefaultInterval), kMinimumInterval),
                     .lifetime = Seconds(*fields, "expires_in").value_or(kDefaultLifetime)};
  if (code.device_code.empty() || code.user_code.empty() || code.verification_uri.empty()) {
    return sdk::Unexpected(what + ": the answer lacks device_code, user_code or verification_uri");
  }
  // Both are shown on the terminal, where control characters (C0, DEL, C1)
  // could drive it, and must be typed or opened as they are, so they are
  // refused rather than shown replaced. (The JSON reader already gives
  // broken UTF-8 as U+FFFD, which shows unchanged.) Invisible format
  // characters are shown escaped by the prompt.
  if (HasControlCharacters(code.user_code) || HasControlCharacters(code.verification_uri)) {
    return sdk::Unexpected(what + ": the answer's user_code or verification_uri holds control characters");
  }
  return code;
}

// Why the tokens of a grant cannot be used: a token that is no string (a
// number would be stored as its text, and sent), or one that holds a
// control character (see CanBeSent).
std::optional<std::string> UnsendableToken(const Fields& fields) {
  for (const char* name : {"access_token", "refresh_token"}) {
    auto it = fields.find(name);
    if (it == fields.end()) continue;
    if (it->second.kind != sdk::JsonKind::String) return "the answer's " + std::string(name) + " is not a string";
    if (!CanBeSent(it->second.text)) return "the answer's " + std::string(name) + " holds a control character";
  }
  return std::nullopt;
}

// Polls the token endpoint (RFC 8628, sections 3.4 and 3.5) until the grant
// or an error; gives the token answer's fields, which hold an access token.
sdk::Expected<Fields> PollForToken(sdk::HttpClient& http, Clock& clock, const DeviceFlowAliasConfiguration& settings,
                                   const Authorization& code) {
  const std::string what = "device access token request";
  const sdk::QueryValues form{{"grant_type", {std::string(kDeviceCodeGrant)}},
                              {"device_code", {code.device_code}},
                              {"client_id", {settings.client_id}}};
  const auto deadline = clock.Monotonic() + code.lifetime;
  milliseconds interval = code.interval;
  while (true) {
    // A poll after the code's end would be refused anyway; stop waiting.
    if (clock.Monotonic() + interval > deadline) {
      return sdk::Unexpected(what + ": the device code expired before the authorization was given");
    }
    clock.Sleep(interval);
    auto response = PostForm(http, settings.token_endpoint, form);
    if (!response) return sdk::Unexpected(what + ": " + response.error().Text());
    auto fields = ReadFields(response->Body);
    if (fields && !fields->contains("error") && response->StatusCode / 100 == 2) {
      // RFC 6749 (section 5.1) requires the token: an answer without one
      // grants nothing, and a session without a token is no session.
      if (Field(*fields, "access_token").empty()) return sdk::Unexpected(what + ": the answer lacks access_token");
      if (auto error = UnsendableToken(*fields)) return sdk::Unexpected(what + ": " + *error);
      return *fields;
    }
    const std::string error = fields ? Field(*fields, "error") : std::string();
    if (error == "authorization_pending") continue;
    if (error == "slow_down") {
      interval += kSlowDownStep;
      continue;
    }
    return sdk::Unexpected(AnswerError(what, *response, fields ? &*fields : nullptr));
  }
}

}  // namespace

sdk::Expected<StoredSession> GetAccessTokenFromDeviceFlow(const DeviceFlowRun& run,
                                                          const DeviceFlowAliasConfiguration& settings) {
  const Seams& seams = run.seams;
  // The default transport, not the connection's (no extra roots), with the
  // same bounds on connecting and on a silent server.
  sdk::HttpClientSettings http_settings;
  http_settings.connect_timeout = kConnectTimeout;
  http_settings.stall_timeout = kStallTimeout;
  http_settings.getenv = seams.env;
  const std::shared_ptr<sdk::HttpClient> http = seams.make_http_client(std::move(http_settings));
  auto code = RequestCode(*http, settings);
  if (!code) return sdk::Unexpected(code.error());

  if (auto error = Print(seams.console, seams.env, run.json,
                         VerificationCodeFormatter(code->verification_uri, code->user_code))) {
    return sdk::Unexpected(*error);
  }
  // The user must see the prompt before the wait starts.
  seams.console.Out().flush();
  if (!run.json && IsWebAddress(code->verification_uri) && seams.open_browser) {
    seams.open_browser(code->verification_uri);
  }

  auto grant = PollForToken(*http, *seams.clock, settings, *code);
  if (!grant) return sdk::Unexpected(grant.error());
  return StoredSession{.expires = LocalDateTime(seams.clock->Now() + kSessionLifetime),
                       .access_token = Field(*grant, "access_token"),
                       .refresh_token = Field(*grant, "refresh_token")};
}

}  // namespace kv::client
