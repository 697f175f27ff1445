// The administration services (users, systems, logs, e-mail, SNMP) on the
// wire: every operation's request line, headers and body as captured by a
// loopback server, and the error model each status of its answer gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "sdk/api_client.h"
#include "sdk/model_data_management_error.h"
#include "sdk/model_generic_error.h"
#include "sdk/model_model_error.h"
#include "tests/fake/raw_server.h"

namespace sdk {
namespace {

// The 32-bit widths of the API-key identifier and of the paging setters are
// part of the interface.
static_assert(std::is_same_v<decltype(&UsersApiService::ShowApiKey),
                             ApiShowApiKeyRequest (UsersApiService::*)(Context, std::int32_t) const>);
static_assert(std::is_same_v<decltype(&UsersApiService::UpdateApiKey),
                             ApiUpdateApiKeyRequest (UsersApiService::*)(Context, std::int32_t) const>);
static_assert(std::is_same_v<decltype(&UsersApiService::DestroyApiKey),
                             ApiDestroyApiKeyRequest (UsersApiService::*)(Context, std::int32_t) const>);
static_assert(std::is_same_v<decltype(&ApiIndexUsersRequest::Limit),
                             ApiIndexUsersRequest (ApiIndexUsersRequest::*)(std::int32_t) const>);
static_assert(std::is_same_v<decltype(&ApiIndexLogsRequest::Offset),
                             ApiIndexLogsRequest (ApiIndexLogsRequest::*)(std::int32_t) const>);
// The configuration identifier is text in the path although the record's id
// is a number.
static_assert(std::is_same_v<decltype(&UsersApiService::ShowConfiguration),
                             ApiShowConfigurationRequest (UsersApiService::*)(Context, std::string) const>);

// What one Execute gave, whatever the operation's result type.
struct Outcome {
  std::shared_ptr<HttpResponse> response;
  Status error;
};

// Takes exactly the result type named, so an operation answering another
// record does not compile.
template <class T>
Outcome Done(ExecuteResult<T> r) {
  return {std::move(r.response), std::move(r.error)};
}
Outcome Done(ExecuteStatus r) { return {std::move(r.response), std::move(r.error)}; }

enum class Model { kNone, kModelError, kGenericError, kDataManagementError };

struct ErrorCase {
  int status;
  Model model;
};

struct OpCase {
  std::string_view name;
  std::function<Outcome()> run;
  std::string_view method;
  std::string_view target;  // path and query as on the request line
  std::optional<std::string_view> accept;
  std::optional<std::string_view> content_type;
  bool api_key;
  std::string_view body;  // exact bytes; empty for an operation without body
  // Every declared status, then at least one the operation does not declare.
  std::vector<ErrorCase> errors;
};

// One error body that every error model can read: each takes its own member.
constexpr std::string_view kErrorBody = R"({"detail":"d1","error":"e1","messages":["m1"]})";

const char* ModelName(Model m) {
  switch (m) {
    case Model::kNone:
      return "none";
    case Model::kModelError:
      return "ModelError";
    case Model::kGenericError:
      return "GenericError";
    case Model::kDataManagementError:
      return "DataManagementError";
  }
  return "?";
}

class AdminOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    auto cfg = NewConfiguration();
    cfg->HTTPClient = NewCurlHttpClient({});
    client = NewAPIClient(cfg);
    plain = Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", server.BaseURL()}});
    ctx = plain.WithValue(ContextAPIKeys, APIKeys{{"BearerAuth", APIKey{"k", "Pre"}}});
  }

  // The request the last Execute sent; fails the test unless it sent exactly one.
  kvtest::CapturedRequest Sent(size_t before) {
    EXPECT_EQ(server.RequestCount(), before + 1);
    auto seen = server.Requests();
    return seen.empty() ? kvtest::CapturedRequest{} : seen.back();
  }

  static std::string StatusLine(int code) { return std::to_string(code) + " " + std::string(StatusText(code)); }

  static void ExpectModel(const GenericOpenAPIError& e, Model want) {
    switch (want) {
      case Model::kNone:
        EXPECT_FALSE(e.Model().has_value()) << "holds " << e.Model().type().name();
        return;
      case Model::kModelError: {
        const ModelError* m = e.ModelAs<ModelError>();
        ASSERT_NE(m, nullptr) << "holds " << e.Model().type().name();
        EXPECT_EQ(m->GetMessages(), std::vector<std::string>{"m1"});
        return;
      }
      case Model::kGenericError: {
        const GenericError* m = e.ModelAs<GenericError>();
        ASSERT_NE(m, nullptr) << "holds " << e.Model().type().name();
        EXPECT_EQ(m->GetError(), "e1");
        return;
      }
      case Model::kDataManagementError: {
        const DataManagementError* m = e.ModelAs<DataManagementError>();
        ASSERT_NE(m, nullptr) << "holds " << e.Model().type().name();
        EXPECT_EQ(m->GetDetail(), "d1");
        return;
      }
    }
  }

  kvtest::RawServer server;
  std::shared_ptr<APIClient> client;
  Context plain;  // server address only
  Context ctx;    // server address and the "BearerAuth" API key
};

User SampleUser() {
  User u;
  u.SetUsername("ann");
  u.SetIsAdmin(false);
  return u;
}

sdk::SignIn SampleSignIn() {
  SignInUser who;
  who.SetUsername("ann");
  who.SetPassword("pw");
  sdk::SignIn s;
  s.SetUser(who);
  return s;
}

ApiKeyFull SampleApiKey() {
  ApiKeyScope scope;
  scope.SetController("tasks");
  scope.SetAction("index");
  ApiKeyFull k;
  k.SetName("ci");
  k.SetApiKeyScopes({scope});
  return k;
}

UserConfiguration SampleConfiguration() {
  UserConfiguration c;
  c.SetValue("dark");
  c.SetKey("theme");
  return c;
}

// One section whose value was never set: the required value is still sent.
Reset SampleReset() {
  Reset r;
  r.SetSections({ResetSections()});
  return r;
}

ConfigLogger SampleLogger() {
  ConfigLogger c;
  c.SetLevel("debug");
  return c;
}

EmailRecipient SampleRecipient() {
  EmailRecipient r;
  r.SetSeverityLow(0);
  r.SetEmailAddress("a@b.c");
  return r;
}

EmailRelayServer SampleRelay() {
  EmailRelayServer r;
  r.SetPassword("s");
  return r;
}

SnmpTrap SampleTrap() {
  SnmpTrap t;
  t.SetVersion("2c");
  t.SetCommunity("public");
  t.SetSeverityHigh(0);
  return t;
}

SnmpServerConfiguration SampleSnmpServer() {
  SnmpServerConfiguration c;
  c.SetLocation("rack 1");
  return c;
}

constexpr std::string_view kJson = "application/json";
constexpr std::optional<std::string_view> kNoHeader = std::nullopt;

TEST_F(AdminOperationsTest, EveryOperationOnTheWire) {
  const UsersApiService& users = client->UsersApi;
  const SystemsApiService& systems = client->SystemsApi;
  const LogsApiService& logs = client->LogsApi;
  const EmailApiService& email = client->EmailApi;
  const SnmpApiService& snmp = client->SnmpApi;
  using M = Model;

  const std::vector<OpCase> cases = {
      // Accounts, current user, sign-in.
      {"CreateUser",
       [&] { return Done<User>(users.CreateUser(ctx).UserBody(SampleUser()).Execute()); },
       "POST",
       "/api/v2/users",
       kJson,
       kJson,
       true,
       "{\"is_admin\":false,\"username\":\"ann\"}\n",
       {{422, M::kModelError}, {404, M::kNone}}},
      {"DestroyUser",
       [&] { return Done(users.DestroyUser(ctx, "u 1/2").Execute()); },
       "DELETE",
       "/api/v2/users/u%201%2F2",
       kNoHeader,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"IndexUsers",
       [&] { return Done<UserCollection>(users.IndexUsers(ctx).Offset(20).Limit(0).Execute()); },
       "GET",
       "/api/v2/users?limit=0&offset=20",
       kJson,
       kNoHeader,
       true,
       "",
       {{500, M::kNone}}},
      {"ShowCurrentUser",
       [&] { return Done<User>(users.ShowCurrentUser(ctx).Execute()); },
       "GET",
       "/api/v2/users/me",
       kJson,
       kNoHeader,
       true,
       "",
       {{401, M::kGenericError}, {404, M::kModelError}, {403, M::kNone}}},
      {"ShowUser",
       [&] { return Done<User>(users.ShowUser(ctx, "7").Execute()); },
       "GET",
       "/api/v2/users/7",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kModelError}, {401, M::kNone}}},
      {"SignIn",
       [&] { return Done<User>(users.SignIn(ctx).User(SampleSignIn()).Execute()); },
       "POST",
       "/api/v2/users/sign_in",
       kJson,
       kJson,
       false,
       "{\"user\":{\"password\":\"pw\",\"username\":\"ann\"}}\n",
       {{401, M::kNone}}},
      {"SignOut",
       [&] { return Done(users.SignOut(ctx).Execute()); },
       "DELETE",
       "/api/v2/users/sign_out",
       kNoHeader,
       kNoHeader,
       true,
       "",
       {{500, M::kNone}}},
      {"UpdateUser",
       [&] { return Done<User>(users.UpdateUser(ctx, "7").UserBody(SampleUser()).Execute()); },
       "PUT",
       "/api/v2/users/7",
       kJson,
       kJson,
       true,
       "{\"is_admin\":false,\"username\":\"ann\"}\n",
       {{422, M::kModelError}, {404, M::kNone}}},

      // The signed-in user's API keys and configurations, system accounts.
      {"CreateApiKey",
       [&] { return Done<ApiKeyFull>(users.CreateApiKey(ctx).ApiKeyBody(SampleApiKey()).Execute()); },
       "POST",
       "/api/v2/users/me/api_keys",
       kJson,
       kJson,
       true,
       "{\"api_key_scopes\":[{\"action\":\"index\",\"controller\":\"tasks\"}],\"name\":\"ci\"}\n",
       {{422, M::kNone}}},
      {"CreateConfiguration",
       [&] {
         return Done<UserConfiguration>(
             users.CreateConfiguration(ctx).ConfigurationBody(SampleConfiguration()).Execute());
       },
       "POST",
       "/api/v2/users/me/configurations",
       kJson,
       kJson,
       true,
       "{\"key\":\"theme\",\"value\":\"dark\"}\n",
       {{422, M::kNone}}},
      {"DestroyApiKey",
       [&] { return Done(users.DestroyApiKey(ctx, 2147483647).Execute()); },
       "DELETE",
       "/api/v2/users/me/api_keys/2147483647",
       kNoHeader,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"DestroyConfiguration",
       [&] { return Done(users.DestroyConfiguration(ctx, "a/b").Execute()); },
       "DELETE",
       "/api/v2/users/me/configurations/a%2Fb",
       kNoHeader,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"IndexApiKeys",
       [&] { return Done<ApiKeyCollection>(users.IndexApiKeys(ctx).Limit(10).Offset(0).Execute()); },
       "GET",
       "/api/v2/users/me/api_keys?limit=10&offset=0",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"IndexConfigurations",
       [&] { return Done<UserConfigurationCollection>(users.IndexConfigurations(ctx).Offset(3).Execute()); },
       "GET",
       "/api/v2/users/me/configurations?offset=3",
       kJson,
       kNoHeader,
       true,
       "",
       {{500, M::kNone}}},
      {"IndexSystemGroups",
       [&] { return Done<SystemGroupCollection>(users.IndexSystemGroups(ctx).Execute()); },
       "GET",
       "/api/v2/groups/-/systems",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"IndexSystemUsers",
       [&] { return Done<SystemUserCollection>(users.IndexSystemUsers(ctx).Execute()); },
       "GET",
       "/api/v2/users/-/systems",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"ShowApiKey",
       [&] { return Done<ApiKeyFull>(users.ShowApiKey(ctx, 7).Execute()); },
       "GET",
       "/api/v2/users/me/api_keys/7",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kModelError}, {403, M::kNone}}},
      {"ShowConfiguration",
       [&] { return Done<UserConfiguration>(users.ShowConfiguration(ctx, "c 1").Execute()); },
       "GET",
       "/api/v2/users/me/configurations/c%201",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kModelError}, {422, M::kNone}}},
      {"UpdateApiKey",
       [&] { return Done<ApiKeyFull>(users.UpdateApiKey(ctx, -1).ApiKeyBody(SampleApiKey()).Execute()); },
       "PUT",
       "/api/v2/users/me/api_keys/-1",
       kJson,
       kJson,
       true,
       "{\"api_key_scopes\":[{\"action\":\"index\",\"controller\":\"tasks\"}],\"name\":\"ci\"}\n",
       {{422, M::kNone}, {404, M::kNone}}},
      {"UpdateConfiguration",
       [&] {
         return Done<UserConfiguration>(
             users.UpdateConfiguration(ctx, "9").ConfigurationBody(SampleConfiguration()).Execute());
       },
       "PUT",
       "/api/v2/users/me/configurations/9",
       kJson,
       kJson,
       true,
       "{\"key\":\"theme\",\"value\":\"dark\"}\n",
       {{422, M::kNone}, {404, M::kNone}}},

      // Systems.
      {"DownloadResetVars",
       [&] { return Done<std::shared_ptr<File>>(systems.DownloadResetVars(ctx).ResetForm(SampleReset()).Execute()); },
       "POST",
       "/api/v2/systems/reset/generate_vars",
       "application/x-yaml",
       kJson,
       true,
       "{\"sections\":[{\"value\":\"\"}]}\n",
       {{404, M::kNone}, {422, M::kNone}}},
      {"IndexHosts",
       [&] { return Done<ListHostsResponse>(systems.IndexHosts(ctx).Execute()); },
       "GET",
       "/api/v2/systems/hosts",
       kJson,
       kNoHeader,
       true,
       "",
       {{300, M::kDataManagementError}, {404, M::kDataManagementError}, {500, M::kDataManagementError}}},
      {"IndexServices",
       [&] { return Done<ListServicesResponse>(systems.IndexServices(ctx).Execute()); },
       "GET",
       "/api/v2/systems/services",
       kJson,
       kNoHeader,
       true,
       "",
       {{401, M::kDataManagementError}, {500, M::kDataManagementError}}},

      // Logs.
      {"IndexLogs",
       [&] {
         return Done<LogCollection>(logs.IndexLogs(ctx)
                                        .Limit(0)
                                        .Offset(5)
                                        .Level("><info|warn")
                                        .Time("<>2024-01-02T03:04:05Z|2024-01-03T00:00:00Z")
                                        .Msg("disk full")
                                        .Hostname("h1")
                                        .Tag("")
                                        .Execute());
       },
       "GET",
       "/api/v2/logs?hostname=h1&level=%3E%3Cinfo%7Cwarn&limit=0&msg=disk+full&offset=5&tag="
       "&time=%3C%3E2024-01-02T03%3A04%3A05Z%7C2024-01-03T00%3A00%3A00Z",
       kJson,
       kNoHeader,
       true,
       "",
       {{500, M::kNone}}},
      {"ClearNotifications",
       [&] { return Done(logs.ClearNotifications(ctx).Execute()); },
       "POST",
       "/api/v2/logs/clear_notifications",
       kNoHeader,
       kNoHeader,
       true,
       "",
       {{500, M::kNone}}},
      {"ShowLogsConfig",
       [&] { return Done<ConfigLogger>(logs.ShowLogsConfig(ctx).Execute()); },
       "GET",
       "/api/v2/logs/config",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kDataManagementError}, {422, M::kDataManagementError}}},
      {"UpdateLogsConfig",
       [&] { return Done<ConfigLogger>(logs.UpdateLogsConfig(ctx).ConfigLogger(SampleLogger()).Execute()); },
       "PUT",
       "/api/v2/logs/config",
       kJson,
       kJson,
       true,
       "{\"level\":\"debug\"}\n",
       {{422, M::kModelError}, {400, M::kDataManagementError}, {500, M::kDataManagementError}}},

      // E-mail.
      {"CreateRecipient",
       [&] { return Done<EmailRecipient>(email.CreateRecipient(ctx).EmailRecipientBody(SampleRecipient()).Execute()); },
       "POST",
       "/api/v2/email/recipients",
       kJson,
       kJson,
       true,
       "{\"email_address\":\"a@b.c\",\"severity_low\":0}\n",
       {{422, M::kModelError}, {404, M::kNone}}},
      {"DestroyRecipient",
       [&] { return Done(email.DestroyRecipient(ctx, "e 1").Execute()); },
       "DELETE",
       "/api/v2/email/recipients/e%201",
       kNoHeader,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"IndexRecipients",
       [&] { return Done<EmailRecipientCollection>(email.IndexRecipients(ctx).Execute()); },
       "GET",
       "/api/v2/email/recipients",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"ShowRecipient",
       [&] { return Done<EmailRecipient>(email.ShowRecipient(ctx, "e/1").Execute()); },
       "GET",
       "/api/v2/email/recipients/e%2F1",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kModelError}, {422, M::kNone}}},
      {"ShowRelayServer",
       [&] { return Done<EmailRelayServer>(email.ShowRelayServer(ctx).Execute()); },
       "GET",
       "/api/v2/email/relay_server",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kModelError}, {422, M::kNone}}},
      {"UpdateRecipient",
       [&] {
         return Done<EmailRecipient>(email.UpdateRecipient(ctx, "").EmailRecipientBody(SampleRecipient()).Execute());
       },
       "PUT",
       "/api/v2/email/recipients/",
       kJson,
       kJson,
       true,
       "{\"email_address\":\"a@b.c\",\"severity_low\":0}\n",
       {{422, M::kModelError}, {404, M::kNone}}},
      {"UpdateRelayServer",
       [&] {
         return Done<EmailRelayServer>(email.UpdateRelayServer(ctx).EmailRelayServerBody(SampleRelay()).Execute());
       },
       "PUT",
       "/api/v2/email/relay_server",
       kJson,
       kJson,
       true,
       "{\"password\":\"s\"}\n",
       {{422, M::kModelError}, {404, M::kNone}}},

      // SNMP.
      {"CreateTrap",
       [&] { return Done<SnmpTrap>(snmp.CreateTrap(ctx).SnmpTrapBody(SampleTrap()).Execute()); },
       "POST",
       "/api/v2/snmp/traps",
       kJson,
       kJson,
       true,
       "{\"community\":\"public\",\"severity_high\":0,\"version\":\"2c\"}\n",
       {{422, M::kModelError}, {404, M::kNone}}},
      {"DestroyTrap",
       [&] { return Done(snmp.DestroyTrap(ctx, "t/1").Execute()); },
       "DELETE",
       "/api/v2/snmp/traps/t%2F1",
       kNoHeader,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"IndexTraps",
       [&] { return Done<SnmpTrapCollection>(snmp.IndexTraps(ctx).Execute()); },
       "GET",
       "/api/v2/snmp/traps",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kNone}}},
      {"ShowServerConfiguration",
       [&] { return Done<SnmpServerConfiguration>(snmp.ShowServerConfiguration(ctx).Execute()); },
       "GET",
       "/api/v2/snmp/server_configuration",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kModelError}, {422, M::kNone}}},
      {"ShowTrap",
       [&] { return Done<SnmpTrap>(snmp.ShowTrap(ctx, "t 1").Execute()); },
       "GET",
       "/api/v2/snmp/traps/t%201",
       kJson,
       kNoHeader,
       true,
       "",
       {{404, M::kModelError}, {422, M::kNone}}},
      {"UpdateServerConfiguration",
       [&] {
         return Done<SnmpServerConfiguration>(
             snmp.UpdateServerConfiguration(ctx).SnmpServerConfigurationBody(SampleSnmpServer()).Execute());
       },
       "PUT",
       "/api/v2/snmp/server_configuration",
       kJson,
       kJson,
       true,
       "{\"location\":\"rack 1\"}\n",
       {{422, M::kModelError}, {404, M::kNone}}},
      {"UpdateTrap",
       [&] { return Done<SnmpTrap>(snmp.UpdateTrap(ctx, "t1").SnmpTrapBody(SampleTrap()).Execute()); },
       "PUT",
       "/api/v2/snmp/traps/t1",
       kJson,
       kJson,
       true,
       "{\"community\":\"public\",\"severity_high\":0,\"version\":\"2c\"}\n",
       {{422, M::kModelError}, {404, M::kNone}}},
  };
  ASSERT_EQ(cases.size(), 41u);

  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Success: the default answer is 200 with an empty body.
    size_t before = server.RequestCount();
    Outcome ok = c.run();
    EXPECT_FALSE(ok.error) << ok.error->Text();
    ASSERT_NE(ok.response, nullptr);
    EXPECT_EQ(ok.response->StatusCode, 200);
    kvtest::CapturedRequest r = Sent(before);
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.Header("Accept"), c.accept);
    EXPECT_EQ(r.Header("Content-Type"), c.content_type);
    if (c.api_key) {
      EXPECT_EQ(r.HeaderValues("Authorization"), std::vector<std::string>{"Pre k"});
    } else {
      EXPECT_TRUE(r.HeaderValues("Authorization").empty());
    }
    EXPECT_EQ(r.body, c.body);

    // Error answers: the status text, the body, and the model of that status.
    for (const ErrorCase& e : c.errors) {
      SCOPED_TRACE(std::to_string(e.status) + " -> " + ModelName(e.model));
      server.Enqueue(
          kvtest::Answer(e.status, StatusText(e.status), {{"Content-Type", "application/json"}}, kErrorBody));
      Outcome failed = c.run();
      ASSERT_TRUE(failed.error);
      const GenericOpenAPIError* api = failed.error->AsAPIError();
      ASSERT_NE(api, nullptr) << failed.error->Text();
      EXPECT_EQ(api->Error(), StatusLine(e.status));
      EXPECT_EQ(api->Body(), kErrorBody);
      ASSERT_NE(failed.response, nullptr);
      EXPECT_EQ(failed.response->StatusCode, e.status);
      ExpectModel(*api, e.model);
    }
  }
}

TEST_F(AdminOperationsTest, MissingRequiredBodySendsNothing) {
  struct Case {
    std::string_view message;
    std::function<Outcome()> run;
  };
  const UsersApiService& users = client->UsersApi;
  const Case cases[] = {
      {"userBody is required and must be specified", [&] { return Done<User>(users.CreateUser(ctx).Execute()); }},
      {"userBody is required and must be specified", [&] { return Done<User>(users.UpdateUser(ctx, "7").Execute()); }},
      {"user is required and must be specified", [&] { return Done<User>(users.SignIn(ctx).Execute()); }},
      {"apiKeyBody is required and must be specified",
       [&] { return Done<ApiKeyFull>(users.CreateApiKey(ctx).Execute()); }},
      {"apiKeyBody is required and must be specified",
       [&] { return Done<ApiKeyFull>(users.UpdateApiKey(ctx, 7).Execute()); }},
      {"configurationBody is required and must be specified",
       [&] { return Done<UserConfiguration>(users.CreateConfiguration(ctx).Execute()); }},
      {"configurationBody is required and must be specified",
       [&] { return Done<UserConfiguration>(users.UpdateConfiguration(ctx, "a/b").Execute()); }},
      {"resetForm is required and must be specified",
       [&] { return Done<std::shared_ptr<File>>(client->SystemsApi.DownloadResetVars(ctx).Execute()); }},
      {"configLogger is required and must be specified",
       [&] { return Done<ConfigLogger>(client->LogsApi.UpdateLogsConfig(ctx).Execute()); }},
      {"emailRecipientBody is required and must be specified",
       [&] { return Done<EmailRecipient>(client->EmailApi.CreateRecipient(ctx).Execute()); }},
      {"emailRecipientBody is required and must be specified",
       [&] { return Done<EmailRecipient>(client->EmailApi.UpdateRecipient(ctx, "e").Execute()); }},
      {"emailRelayServerBody is required and must be specified",
       [&] { return Done<EmailRelayServer>(client->EmailApi.UpdateRelayServer(ctx).Execute()); }},
      {"snmpTrapBody is required and must be specified",
       [&] { return Done<SnmpTrap>(client->SnmpApi.CreateTrap(ctx).Execute()); }},
      {"snmpTrapBody is required and must be specified",
       [&] { return Done<SnmpTrap>(client->SnmpApi.UpdateTrap(ctx, "t").Execute()); }},
      {"snmpServerConfigurationBody is required and must be specified",
       [&] { return Done<SnmpServerConfiguration>(client->SnmpApi.UpdateServerConfiguration(ctx).Execute()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Outcome out = c.run();
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.error->IsAPIError());
    EXPECT_EQ(out.error->Text(), c.message);
    EXPECT_EQ(out.response, nullptr);
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(AdminOperationsTest, CurrentUserErrorModels) {
  struct Case {
    std::string name;
    std::string answer;
    std::string status_text;
    std::function<void(const GenericOpenAPIError&)> check;
  };
  const Case cases[] = {
      {"401 with a JSON body",
       kvtest::Answer(401, "Unauthorized", {{"Content-Type", "application/json"}}, R"({"error":"token expired"})"),
       "401 Unauthorized",
       [](const GenericOpenAPIError& e) {
         const GenericError* m = e.ModelAs<GenericError>();
         ASSERT_NE(m, nullptr);
         EXPECT_TRUE(m->HasError());
         EXPECT_EQ(m->GetError(), "token expired");
       }},
      {"401 with an empty body", kvtest::Answer(401, "Unauthorized", {{"Content-Type", "application/json"}}, ""),
       "401 Unauthorized",
       [](const GenericOpenAPIError& e) {
         const GenericError* m = e.ModelAs<GenericError>();
         ASSERT_NE(m, nullptr);
         EXPECT_FALSE(m->HasError());
       }},
      {"404", kvtest::Answer(404, "Not Found", {{"Content-Type", "application/json"}}, R"({"messages":["a","b"]})"),
       "404 Not Found",
       [](const GenericOpenAPIError& e) {
         const ModelError* m = e.ModelAs<ModelError>();
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(m->GetMessages(), (std::vector<std::string>{"a", "b"}));
       }},
      {"403", kvtest::Answer(403, "Forbidden", {{"Content-Type", "application/json"}}, R"({"error":"no"})"),
       "403 Forbidden", [](const GenericOpenAPIError& e) { EXPECT_FALSE(e.Model().has_value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Enqueue(c.answer);
    ExecuteResult<User> out = client->UsersApi.ShowCurrentUser(ctx).Execute();
    ASSERT_TRUE(out.error && out.error->AsAPIError());
    EXPECT_EQ(out.error->Text(), c.status_text);
    c.check(*out.error->AsAPIError());
  }
}

TEST_F(AdminOperationsTest, SignInIgnoresTheApiKeyButKeepsContextCredentials) {
  Context token = ctx.WithValue(ContextAccessToken, std::string("t"));
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, R"({"username":"ann","id":3})"));
  ExecuteResult<User> out = client->UsersApi.SignIn(token).User(SampleSignIn()).Execute();
  ASSERT_FALSE(out.error) << out.error->Text();
  EXPECT_EQ(out.result.GetUsername(), "ann");
  EXPECT_EQ(out.result.GetId(), 3);
  EXPECT_EQ(server.Requests().back().HeaderValues("Authorization"), std::vector<std::string>{"Bearer t"});
}

TEST_F(AdminOperationsTest, PagedAndFilteredListsSendNoQueryWithoutSetters) {
  Done<LogCollection>(client->LogsApi.IndexLogs(ctx).Execute());
  Done<UserCollection>(client->UsersApi.IndexUsers(ctx).Execute());
  Done<ApiKeyCollection>(client->UsersApi.IndexApiKeys(ctx).Execute());
  Done<UserConfigurationCollection>(client->UsersApi.IndexConfigurations(ctx).Execute());
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/api/v2/logs");
  EXPECT_EQ(seen[1].target, "/api/v2/users");
  EXPECT_EQ(seen[2].target, "/api/v2/users/me/api_keys");
  EXPECT_EQ(seen[3].target, "/api/v2/users/me/configurations");
}

class ResetVarsDownloadTest : public AdminOperationsTest {
 protected:
  ExecuteResult<std::shared_ptr<File>> Download() {
    return client->SystemsApi.DownloadResetVars(ctx).ResetForm(SampleReset()).Execute();
  }
};

TEST_F(ResetVarsDownloadTest, AnySuccessAnswerBecomesAPrivateFileAtItsStart) {
  struct Case {
    std::string type;
    std::string body;
  };
  const Case cases[] = {
      {"application/x-yaml", "vars:\n  a: 1\n"},
      {"application/json", "{not json"},  // never parsed
      {"text/html; charset=utf-8", std::string("<b>\0\xff</b>", 9)},
      {"", "no type at all"},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    kvtest::HeaderList headers;
    if (!c.type.empty()) headers.push_back({"Content-Type", c.type});
    server.Enqueue(kvtest::Answer(200, "OK", headers, c.body));
    auto out = Download();
    ASSERT_FALSE(out.error) << out.error->Text();
    ASSERT_NE(out.result, nullptr);
    File& file = *out.result;
    names.push_back(file.Name());
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(std::filesystem::path(file.Name()).filename().string().rfind("HttpClientFile", 0), 0u) << file.Name();
    EXPECT_EQ(file.Offset().value_or(-1), 0);
    EXPECT_EQ(file.ReadAll().value_or("<unreadable>"), c.body);
    struct stat st {};
    ASSERT_EQ(stat(file.Name().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Each call leaves a file of its own behind for the caller.
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(std::filesystem::exists(names[i]));
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
    std::filesystem::remove(names[i]);
  }
}

TEST_F(ResetVarsDownloadTest, EmptyAnswerGivesNoFileAndErrorAnswerNoModel) {
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/x-yaml"}}, ""));
  auto empty = Download();
  EXPECT_FALSE(empty.error) << empty.error->Text();
  EXPECT_EQ(empty.result, nullptr);

  server.Enqueue(kvtest::Answer(404, "Not Found", {{"Content-Type", "application/json"}}, R"({"messages":["x"]})"));
  auto missing = Download();
  ASSERT_TRUE(missing.error && missing.error->AsAPIError());
  EXPECT_EQ(missing.error->Text(), "404 Not Found");
  EXPECT_EQ(missing.error->AsAPIError()->Body(), R"({"messages":["x"]})");
  EXPECT_FALSE(missing.error->AsAPIError()->Model().has_value());
  EXPECT_EQ(missing.result, nullptr);
}

}  // namespace
}  // namespace sdk
