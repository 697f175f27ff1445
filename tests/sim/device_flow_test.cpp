// The simulated OAuth 2.0 device authorisation server: its answers, the
// scripted token endpoint, and the tokens it grants.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/fake/sim_server.h"

namespace kvtest {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";
constexpr const char* kGrant = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code";

class DeviceFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(server_.Start(), std::nullopt); }

  // POSTs body to path; the status and the parsed JSON answer.
  std::pair<int, nlohmann::json> Post(std::string_view path, const std::string& body, const char* type = kForm) {
    httplib::Client client(server_.BaseURL());
    auto res = client.Post(std::string(path), body, type);
    if (!res) return {0, nullptr};
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    return {res->status, nlohmann::json::parse(res->body, nullptr, false)};
  }

  nlohmann::json Authorize(const std::string& client_id = "kv-cli") {
    auto [status, answer] = Post(SimServer::kDeviceAuthorizationPath, "client_id=" + client_id + "&scope=read+write");
    EXPECT_EQ(status, 200);
    return answer;
  }

  // One poll of the token endpoint: the status and the "error" (empty on a grant).
  std::pair<int, std::string> Poll(const std::string& device_code = "sim-device-code",
                                   const std::string& client_id = "kv-cli") {
    auto [status, answer] =
        Post(SimServer::kTokenPath, std::string(kGrant) + "&device_code=" + device_code + "&client_id=" + client_id);
    return {status, answer.value("error", "")};
  }

  SimServer server_;
};

TEST_F(DeviceFlowTest, PendingThenGrantAndTheTokenSignsIn) {
  DeviceFlowSettings settings;
  settings.answers = ApproveAfter(2);
  settings.interval = 1;
  settings.expires_in = 5;
  settings.user = "dora";
  server_.SetDeviceFlow(settings);

  nlohmann::json code = Authorize();
  EXPECT_EQ(code, nlohmann::json({{"device_code", "sim-device-code"},
                                  {"user_code", "WDJB-MJHT"},
                                  {"verification_uri", server_.BaseURL() + "/device"},
                                  {"expires_in", 5},
                                  {"interval", 1}}));

  EXPECT_EQ(Poll(), std::make_pair(400, std::string("authorization_pending")));
  EXPECT_EQ(Poll(), std::make_pair(400, std::string("authorization_pending")));
  httplib::Client client(server_.BaseURL());
  auto grant = client.Post(std::string(SimServer::kTokenPath),
                           std::string(kGrant) + "&device_code=sim-device-code&client_id=kv-cli", kForm);
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->status, 200);
  EXPECT_EQ(grant->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(nlohmann::json::parse(grant->body), nlohmann::json({{"access_token", "sim-device-access-token"},
                                                                {"refresh_token", "sim-device-refresh-token"},
                                                                {"token_type", "Bearer"},
                                                                {"expires_in", 3600}}));
  // The code is spent once granted.
  EXPECT_EQ(Poll(), std::make_pair(400, std::string("invalid_grant")));

  auto me = client.Get(std::string(SimServer::kUsersMePath), {{"Authorization", "Bearer sim-device-access-token"}});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);
  EXPECT_EQ(nlohmann::json::parse(me->body)["username"], "dora");

  auto polls = server_.JournalFor(SimServer::kTokenPath);
  ASSERT_EQ(polls.size(), 4u);
  EXPECT_EQ(server_.JournalFor(SimServer::kDeviceAuthorizationPath)[0].body, "client_id=kv-cli&scope=read+write");
}

TEST_F(DeviceFlowTest, ScriptedAnswersEndTheCodeOnlyWhenFinal) {
  using enum TokenAnswer;
  struct Case {
    const char* name;
    std::vector<TokenAnswer> script;
    std::vector<std::string> errors;  // per poll; "" is a grant
  };
  const std::vector<Case> cases = {
      {"slow down first", {kSlowDown, kPending, kGrant}, {"slow_down", "authorization_pending", "", "invalid_grant"}},
      {"denied", {kPending, kAccessDenied}, {"authorization_pending", "access_denied", "invalid_grant"}},
      {"expired", {kExpiredToken}, {"expired_token", "invalid_grant"}},
      {"last answer repeats", {kSlowDown, kPending}, {"slow_down", "authorization_pending", "authorization_pending"}},
      {"empty script grants", {}, {"", "invalid_grant"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceFlowSettings settings;
    settings.answers = c.script;
    server_.SetDeviceFlow(settings);
    Authorize();
    for (const std::string& error : c.errors) {
      EXPECT_EQ(Poll(), std::make_pair(error.empty() ? 200 : 400, error));
    }
  }
}

TEST_F(DeviceFlowTest, NewAuthorizationRestartsTheScript) {
  DeviceFlowSettings settings;
  settings.answers = ApproveAfter(1);
  server_.SetDeviceFlow(settings);
  Authorize();
  EXPECT_EQ(Poll().second, "authorization_pending");
  Authorize();
  EXPECT_EQ(Poll().second, "authorization_pending");
  EXPECT_EQ(Poll().second, "");
}

TEST_F(DeviceFlowTest, ConfiguredAnswerLeavesOutWhatIsUnset) {
  DeviceFlowSettings settings;
  settings.device_code = "dc";
  settings.verification_uri = "https://auth.example.test/activate";
  settings.expires_in.reset();
  settings.interval.reset();
  settings.refresh_token.clear();
  server_.SetDeviceFlow(settings);

  EXPECT_EQ(Authorize(), nlohmann::json({{"device_code", "dc"},
                                         {"user_code", "WDJB-MJHT"},
                                         {"verification_uri", "https://auth.example.test/activate"}}));
  auto [status, grant] = Post(SimServer::kTokenPath, std::string(kGrant) + "&device_code=dc&client_id=kv-cli");
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(grant.contains("refresh_token"));
}

TEST_F(DeviceFlowTest, MalformedRequestsGetOAuthErrors) {
  Authorize("kv-cli");
  struct Case {
    const char* name;
    std::string_view path;
    std::string body;
    const char* type;
    const char* error;
  };
  const std::string code = "&device_code=sim-device-code&client_id=kv-cli";
  const std::vector<Case> cases = {
      {"authorize without client", SimServer::kDeviceAuthorizationPath, "scope=x", kForm, "invalid_request"},
      {"authorize with JSON", SimServer::kDeviceAuthorizationPath, "{\"client_id\":\"kv-cli\"}", "application/json",
       "invalid_request"},
      {"token with JSON", SimServer::kTokenPath, std::string(kGrant) + code, "application/json", "invalid_request"},
      {"repeated parameter", SimServer::kTokenPath, std::string(kGrant) + code + "&client_id=kv-cli", kForm,
       "invalid_request"},
      {"broken escape", SimServer::kTokenPath, std::string(kGrant) + code + "%2", kForm, "invalid_request"},
      {"no grant type", SimServer::kTokenPath, code.substr(1), kForm, "invalid_request"},
      {"other grant type", SimServer::kTokenPath, "grant_type=password" + code, kForm, "unsupported_grant_type"},
      {"no device code", SimServer::kTokenPath, std::string(kGrant) + "&client_id=kv-cli", kForm, "invalid_request"},
      {"unknown device code", SimServer::kTokenPath, std::string(kGrant) + "&device_code=x&client_id=kv-cli", kForm,
       "invalid_grant"},
      {"another client", SimServer::kTokenPath, std::string(kGrant) + "&device_code=sim-device-code&client_id=y", kForm,
       "invalid_grant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [status, answer] = Post(c.path, c.body, c.type);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer.value("error", ""), c.error);
  }
  // None of them used up the code.
  EXPECT_EQ(Poll(), std::make_pair(200, std::string()));
}

}  // namespace
}  // namespace kvtest
