#include "src/client/connection/sdk_client.h"

#include <optional>
#include <utility>
#include <vector>

#include "sdk/api_client.h"
#include "sdk/api_users.h"
#include "sdk/core/excerpt.h"
#include "sdk/core/url.h"
#include "src/client/connection/device_flow_init.h"
#include "src/client/connection/http_client.h"
#include "src/client/connection/session_file.h"
#include "src/client/run_state.h"
#include "src/client/server_error.h"

namespace kv::client {
namespace {

struct Attempt;

// A method gives its call context when it applies, and an error when the
// connection must not go on with another method.
using Method = sdk::Expected<std::optional<sdk::Context>> (*)(const Attempt&);

// What every authentication method reads, and the configuration they share:
// a "refresh-token" default header one method writes stays for the next.
struct Attempt {
  cli::Context& context;
  RunState& run;
  const AliasConfiguration& alias;
  sdk::Configuration& cfg;
  // Holds only the server address; each method derives its own context.
  const sdk::Context& base;
  // The device flow's session file, its path walked once for every method
  // that uses it; opened by the first (see Session).
  std::optional<SessionFile>& session;
  // The status of the answer (0: none) to each failed test call so far, by
  // the method whose credentials it tested.
  const std::vector<std::pair<Method, int>>& failed_tests;

  SessionFile& Session() const {
    if (!session) session = SessionFile::Open(run.config_dir, alias.device, run.seams->clock, run.seams->logger);
    return *session;
  }
  // The status of the answer to the failed test of `method`'s credentials;
  // none when none failed.
  std::optional<int> FailedTestOf(Method method) const {
    for (const auto& [tested, status] : failed_tests) {
      if (tested == method) return status;
    }
    return std::nullopt;
  }
};

sdk::Expected<std::optional<sdk::Context>> ByAnonymous(const Attempt& a) {
  if (!a.run.anonymous) return std::nullopt;
  return a.base;
}

sdk::Expected<std::optional<sdk::Context>> ByAccessToken(const Attempt& a) {
  if (a.alias.access_token.empty()) return std::nullopt;
  a.run.seams->logger.Info("Connecting with access token...");
  if (!a.alias.refresh_token.empty()) a.cfg.AddDefaultHeader("refresh-token", a.alias.refresh_token);
  return a.base.WithValue(sdk::ContextAccessToken, a.alias.access_token);
}

sdk::Expected<std::optional<sdk::Context>> ByDeviceFlow(const Attempt& a) {
  if (!a.alias.device.IsSet()) return std::nullopt;
  a.run.seams->logger.Info("Connecting with device flow...");
  const DeviceFlowRun run{.seams = *a.run.seams,
                          .json = a.run.json,
                          .persist_session = a.run.persist_session,
                          .persist_session_renew = a.run.persist_session_renew};
  auto init = InitDeviceFlow(run, a.alias.device, a.Session());
  if (!init) return sdk::Unexpected(std::move(init.error()));
  const DeviceFlowTokens& tokens = *init;
  if (tokens.access_token.empty()) return std::nullopt;
  if (!tokens.refresh_token.empty()) a.cfg.AddDefaultHeader("refresh-token", tokens.refresh_token);
  return a.base.WithValue(sdk::ContextAccessToken, tokens.access_token);
}

// A stored session the server refused is replaced by a new authorisation,
// whatever persist-session says, and so is none when the device flow gave
// no token (a stored session without one, a failed authorisation). One the
// server did not refuse is kept (see SessionFile::KeptAfterFailedTest).
sdk::Expected<std::optional<sdk::Context>> ByDeviceFlowForce(const Attempt& a) {
  if (!a.alias.device.IsSet()) return std::nullopt;
  const std::optional<int> tested = a.FailedTestOf(ByDeviceFlow);
  if (tested && SessionFile::KeptAfterFailedTest(*tested)) return std::nullopt;
  a.run.seams->logger.Info("Resetting device flow session...");
  a.Session().Remove();  // a failure changes nothing here
  return ByDeviceFlow(a);
}

sdk::Expected<std::optional<sdk::Context>> ByBasicAuth(const Attempt& a) {
  if (a.alias.username.empty() && a.alias.password.empty()) return std::nullopt;
  a.run.seams->logger.Info("Connecting with user/password...");
  return a.base.WithValue(sdk::ContextBasicAuth, sdk::BasicAuth{a.alias.username, a.alias.password});
}

struct MethodEntry {
  Method method;
  bool tested;
};

constexpr MethodEntry kMethods[] = {
    {ByAnonymous, false}, {ByAccessToken, true}, {ByDeviceFlow, true}, {ByDeviceFlowForce, true}, {ByBasicAuth, true},
};

}  // namespace

std::string ServerAddress(std::string url) {
  if (url.ends_with('/')) url.pop_back();
  return url;
}

const sdk::Configuration& SDKClient::Config() const { return *client->GetConfig(); }

std::expected<sdk::User, TestFailure> TestClient(sdk::APIClient& client, const sdk::Context& ctx, Logger& logger) {
  auto answer = sdk::UsersApiService(&client).ShowCurrentUser(ctx).Execute();
  if (answer.error) {
    if (answer.error->IsOutOfMemory()) return std::unexpected(TestFailure{.error = std::move(*answer.error)});
    const sdk::GenericOpenAPIError* api = answer.error->AsAPIError();
    TestFailure failure{.error = GetGenericOpenAPIError(*answer.error), .status = api ? api->StatusCode() : 0};
    logger.Warning("Can't contact server: " + failure.error.Text());
    return std::unexpected(std::move(failure));
  }
  // The name is quoted as an excerpt where it is quoted: the message is made
  // of a short head of it, never of a copy of the whole name.
  logger.Info("Connected with user " + sdk::Excerpt(answer.result.GetUsername()));
  return std::move(answer.result);
}

std::expected<SDKClient, cli::Failure> NewSDKClient(cli::Context& context) {
  auto state = GetRunState(context);
  if (!state) return std::unexpected(cli::Failure::Message(state.error().Text()));
  RunState& run = **state;
  const AliasConfiguration& alias = run.current.CurrentAlias();
  // An address no request can be sent to starts no method: nothing is
  // prompted or sent, no session is read, stored or removed, and the
  // message is the check's. The address is checked as it was given, which
  // the message then quotes ("http://" is not shown "http:/"). The one
  // trailing '/' that ServerAddress leaves out of what is sent lies in the
  // path of any address the check passes, so it changes no host, port or
  // scheme the check reads.
  if (const sdk::Status refused = sdk::CheckSendableAddress(alias.url)) {
    // A check that ran out of memory refused nothing: the run ends as out
    // of memory, the address not called wrong.
    if (refused->IsOutOfMemory()) return std::unexpected(cli::Failure(*refused));
    run.seams->logger.Fatal(kAddressRefused, {{"error", refused->Text()}});
    return std::unexpected(cli::Failure::Logged());
  }

  const sdk::Context base = sdk::Context::Background().WithValue(
      sdk::ContextServerVariables, sdk::ServerVariables{{"url", ServerAddress(alias.url)}});
  // One configuration for every client built here; the root certificates are
  // read (and their warning logged) once, even when no method applies.
  std::shared_ptr<sdk::Configuration> cfg = sdk::NewConfiguration();
  cfg->HTTPClient = GetHTTPClient(run.config_dir, *run.seams);
  cfg->TempFolder = run.seams->temp_folder;

  std::optional<SessionFile> session;
  std::vector<std::pair<Method, int>> failed_tests;
  const Attempt attempt{context, run, alias, *cfg, base, session, failed_tests};
  for (const auto& [method, tested] : kMethods) {
    auto applies = method(attempt);
    if (!applies) return std::unexpected(cli::Failure(applies.error()));
    std::optional<sdk::Context>& ctx = *applies;
    if (!ctx) continue;
    std::shared_ptr<sdk::APIClient> client = sdk::NewAPIClient(cfg);
    if (!tested) return SDKClient{std::move(client), std::move(*ctx)};
    auto user = TestClient(*client, *ctx, run.seams->logger);
    if (!user) {
      if (user.error().error.IsOutOfMemory()) return std::unexpected(cli::Failure(user.error().error));
      failed_tests.emplace_back(method, user.error().status);
      continue;
    }
    return SDKClient{std::move(client), ctx->WithValue(kRovodaUsername, user->GetUsername())};
  }
  run.seams->logger.Fatal(kNoAuthenticationMethod);
  return std::unexpected(cli::Failure::Logged());
}

}  // namespace kv::client
