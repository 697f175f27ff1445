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
#include "tests/fake/wire_table.h"

namespace sdk {
namespace {

// The 32-bit widths of the API-key identifier and of the paging setters are
// part of the interface.
static_assert(std::is_same_v<decltype(&UsersApiService::ShowApiKey),
                             ApiShowApiKeyRequest (UsersApiService::*)(Context, std::int32_t) const>);
// Comparing the whole type of the member pointer is exact. The calls further down pass 7 or
// 2147483647, which would compile just as well for a 64-bit parameter.
static_assert(std::is_same_v<decltype(&UsersApiService::UpdateApiKey),
                             ApiUpdateApiKeyRequest (UsersApiService::*)(Context, std::int32_t) const>);
static_assert(std::is_same_v<decltype(&UsersApiService::DestroyApiKey),
                             ApiDestroyApiKeyRequest (UsersApiService::*)(Context, std::int32_t) const>);
// The setter is const and returns a request by value, which is why the calls below are chained
// through to Execute: the setting is taken from what the setter returns.
static_assert(std::is_same_v<decltype(&ApiIndexUsersRequest::Limit),
                             ApiIndexUsersRequest (ApiIndexUsersRequest::*)(std::int32_t) const>);
static_assert(std::is_same_v<decltype(&ApiIndexLogsRequest::Offset),
                             ApiIndexLogsRequest (ApiIndexLogsRequest::*)(std::int32_t) const>);
// The configuration identifier is text in the path although the record's id
// is a number.
static_assert(std::is_same_v<decltype(&UsersApiService::ShowConfiguration),
                             ApiShowConfigurationRequest (UsersApiService::*)(Context, std::string) const>);

using kvtest::kJson;
using kvtest::kKey;
using kvtest::kNoBody;
using kvtest::kNoKey;
using kvtest::kNone;
using kvtest::RequiredRow;
using kvtest::Returns;
using kvtest::WireRow;

// Adds nothing to the shared table fixture but a suite name of its own and a base for the download
// tests at the end. The server, the client and the context with the API key that the tests use
// come from it.
class AdminOperationsTest : public kvtest::WireTableTest {};

// The body for both creating and updating a user, so the two rows of the table expect the same
// text.
User SampleUser() {
  User u;
  u.SetUsername("ann");
  // A false that was set must reach the wire. The rows expect "is_admin":false, which would be
  // missing if false were treated as not set.
  u.SetIsAdmin(false);
  return u;
}

// A record within a record: the credentials are sent under the key user and not at the top level.
sdk::SignIn SampleSignIn() {
  SignInUser who;
  who.SetUsername("ann");
  who.SetPassword("pw");
  sdk::SignIn s;
  s.SetUser(who);
  return s;
}

// The name is set first but is sent after api_key_scopes, because the keys go out in byte order
// whatever the order of the setters.
ApiKeyFull SampleApiKey() {
  ApiKeyScope scope;
  scope.SetController("tasks");
  scope.SetAction("index");
  ApiKeyFull k;
  k.SetName("ci");
  // The inner braces make a list of one scope, which is sent as an array with one object.
  k.SetApiKeyScopes({scope});
  return k;
}

// Set in the order value, key and expected on the wire as key, value.
UserConfiguration SampleConfiguration() {
  UserConfiguration c;
  c.SetValue("dark");
  c.SetKey("theme");
  return c;
}

// One section whose value was never set: the required value is still sent.
Reset SampleReset() {
  Reset r;
  // The section's two times are not set either, and they are left out, so the whole body is
  // {"sections":[{"value":""}]}.
  r.SetSections({ResetSections()});
  return r;
}

ConfigLogger SampleLogger() {
  ConfigLogger c;
  c.SetLevel("debug");
  return c;
}

// A partly filled record: only the two fields set here are sent, with no null or zero for the
// others.
EmailRecipient SampleRecipient() {
  EmailRecipient r;
  // Zero is a value like any other once it is set; the rows expect "severity_low":0 in the body.
  r.SetSeverityLow(0);
  r.SetEmailAddress("a@b.c");
  return r;
}

// Only the password is set, so that the expected body shows that the server, sender and user are
// left out and not sent as empty text.
EmailRelayServer SampleRelay() {
  EmailRelayServer r;
  r.SetPassword("s");
  return r;
}

// Leaves the manager, the activation and the low severity unset, and sets the high one to zero, so
// one body covers both a zero that is sent and fields that are not.
SnmpTrap SampleTrap() {
  SnmpTrap t;
  t.SetVersion("2c");
  t.SetCommunity("public");
  t.SetSeverityHigh(0);
  return t;
}

// One field of four, expected as {"location":"rack 1"}.
SnmpServerConfiguration SampleSnmpServer() {
  SnmpServerConfiguration c;
  c.SetLocation("rack 1");
  return c;
}

// Each row gives the operation's name, the request expected for it, the error model for some
// statuses, and the call to make. Within the request, the accepted type comes before the type of
// the body: DownloadResetVars accepts YAML and sends JSON. Path values are percent-encoded as one
// segment, so "u 1/2" becomes u%201%2F2 and its slash does not split the path.
TEST_F(AdminOperationsTest, EveryOperationOnTheWire) {
  using M = kvtest::ErrorModel;
  // The expected bodies end in a newline, which is part of what is sent. A status paired with
  // kNone is one for which the operation gives no model, even where another operation has one for
  // the same status.
  const std::vector<WireRow> rows = {
      // Accounts, current user, sign-in.
      {"UsersApi.CreateUser",
       {"POST", "/api/v2/users", kJson, kJson, kKey, "{\"is_admin\":false,\"username\":\"ann\"}\n"},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<User>([](const APIClient& c, const Context& x) {
         // A user that is refused with 422 comes with a model of the reasons; a 404 of the same
         // call has none.
         return c.UsersApi.CreateUser(x).UserBody(SampleUser()).Execute();
       })},
      {"UsersApi.DestroyUser",
       {"DELETE", "/api/v2/users/u%201%2F2", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.UsersApi.DestroyUser(x, "u 1/2").Execute(); })},
      {"UsersApi.IndexUsers",
       {"GET", "/api/v2/users?limit=0&offset=20", kJson, kNone, kKey, kNoBody},
       {{500, M::kNone}},
       Returns<UserCollection>([](const APIClient& c, const Context& x) {
         // The setters run in the opposite order to the expected query, limit=0&offset=20, which
         // is sorted by name. The limit of 0 is sent because it was set.
         return c.UsersApi.IndexUsers(x).Offset(20).Limit(0).Execute();
       })},
      {"UsersApi.ShowCurrentUser",
       {"GET", "/api/v2/users/me", kJson, kNone, kKey, kNoBody},
       {{401, M::kGenericError}, {404, M::kModelError}, {403, M::kNone}},
       Returns<User>([](const APIClient& c, const Context& x) { return c.UsersApi.ShowCurrentUser(x).Execute(); })},
      {"UsersApi.ShowUser",
       {"GET", "/api/v2/users/7", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {401, M::kNone}},
       Returns<User>([](const APIClient& c, const Context& x) { return c.UsersApi.ShowUser(x, "7").Execute(); })},
      {"UsersApi.SignIn",
       {"POST", "/api/v2/users/sign_in", kJson, kJson, kNoKey,
        "{\"user\":{\"password\":\"pw\",\"username\":\"ann\"}}\n"},
       {{401, M::kNone}},
       Returns<User>(
           [](const APIClient& c, const Context& x) { return c.UsersApi.SignIn(x).User(SampleSignIn()).Execute(); })},
      {"UsersApi.SignOut",
       {"DELETE", "/api/v2/users/sign_out", kNone, kNone, kKey, kNoBody},
       {{500, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) { return c.UsersApi.SignOut(x).Execute(); })},
      {"UsersApi.UpdateUser",
       {"PUT", "/api/v2/users/7", kJson, kJson, kKey, "{\"is_admin\":false,\"username\":\"ann\"}\n"},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<User>([](const APIClient& c, const Context& x) {
         return c.UsersApi.UpdateUser(x, "7").UserBody(SampleUser()).Execute();
       })},
      // The signed-in user's API keys and configurations, system accounts.
      {"UsersApi.CreateApiKey",
       {"POST", "/api/v2/users/me/api_keys", kJson, kJson, kKey,
        "{\"api_key_scopes\":[{\"action\":\"index\",\"controller\":\"tasks\"}],\"name\":\"ci\"}\n"},
       {{422, M::kNone}},
       Returns<ApiKeyFull>([](const APIClient& c, const Context& x) {
         // The same sample serves the update further down, where only the method and the path
         // differ.
         return c.UsersApi.CreateApiKey(x).ApiKeyBody(SampleApiKey()).Execute();
       })},
      {"UsersApi.CreateConfiguration",
       {"POST", "/api/v2/users/me/configurations", kJson, kJson, kKey, "{\"key\":\"theme\",\"value\":\"dark\"}\n"},
       {{422, M::kNone}},
       Returns<UserConfiguration>([](const APIClient& c, const Context& x) {
         return c.UsersApi.CreateConfiguration(x).ConfigurationBody(SampleConfiguration()).Execute();
       })},
      {"UsersApi.DestroyApiKey",
       {"DELETE", "/api/v2/users/me/api_keys/2147483647", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.UsersApi.DestroyApiKey(x, 2147483647).Execute(); })},
      {"UsersApi.DestroyConfiguration",
       {"DELETE", "/api/v2/users/me/configurations/a%2Fb", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.UsersApi.DestroyConfiguration(x, "a/b").Execute(); })},
      {"UsersApi.IndexApiKeys",
       {"GET", "/api/v2/users/me/api_keys?limit=10&offset=0", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<ApiKeyCollection>([](const APIClient& c, const Context& x) {
         // The zero is on the other parameter this time: limit=10&offset=0.
         return c.UsersApi.IndexApiKeys(x).Limit(10).Offset(0).Execute();
       })},
      {"UsersApi.IndexConfigurations",
       {"GET", "/api/v2/users/me/configurations?offset=3", kJson, kNone, kKey, kNoBody},
       {{500, M::kNone}},
       Returns<UserConfigurationCollection>(
           [](const APIClient& c, const Context& x) { return c.UsersApi.IndexConfigurations(x).Offset(3).Execute(); })},
      {"UsersApi.IndexSystemGroups",
       {"GET", "/api/v2/groups/-/systems", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<SystemGroupCollection>(
           [](const APIClient& c, const Context& x) { return c.UsersApi.IndexSystemGroups(x).Execute(); })},
      {"UsersApi.IndexSystemUsers",
       {"GET", "/api/v2/users/-/systems", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<SystemUserCollection>(
           [](const APIClient& c, const Context& x) { return c.UsersApi.IndexSystemUsers(x).Execute(); })},
      {"UsersApi.ShowApiKey",
       {"GET", "/api/v2/users/me/api_keys/7", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {403, M::kNone}},
       Returns<ApiKeyFull>([](const APIClient& c, const Context& x) { return c.UsersApi.ShowApiKey(x, 7).Execute(); })},
      {"UsersApi.ShowConfiguration",
       {"GET", "/api/v2/users/me/configurations/c%201", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<UserConfiguration>(
           [](const APIClient& c, const Context& x) { return c.UsersApi.ShowConfiguration(x, "c 1").Execute(); })},
      {"UsersApi.UpdateApiKey",
       {"PUT", "/api/v2/users/me/api_keys/-1", kJson, kJson, kKey,
        "{\"api_key_scopes\":[{\"action\":\"index\",\"controller\":\"tasks\"}],\"name\":\"ci\"}\n"},
       {{422, M::kNone}, {404, M::kNone}},
       Returns<ApiKeyFull>([](const APIClient& c, const Context& x) {
         // A negative identifier is not refused by the client; it goes into the path with its
         // sign, as api_keys/-1.
         return c.UsersApi.UpdateApiKey(x, -1).ApiKeyBody(SampleApiKey()).Execute();
       })},
      {"UsersApi.UpdateConfiguration",
       {"PUT", "/api/v2/users/me/configurations/9", kJson, kJson, kKey, "{\"key\":\"theme\",\"value\":\"dark\"}\n"},
       {{422, M::kNone}, {404, M::kNone}},
       Returns<UserConfiguration>([](const APIClient& c, const Context& x) {
         // The identifier is passed as text here, unlike the number that UpdateApiKey takes.
         return c.UsersApi.UpdateConfiguration(x, "9").ConfigurationBody(SampleConfiguration()).Execute();
       })},
      // Systems.
      {"SystemsApi.DownloadResetVars",
       {"POST", "/api/v2/systems/reset/generate_vars", "application/x-yaml", kJson, kKey,
        "{\"sections\":[{\"value\":\"\"}]}\n"},
       {{404, M::kNone}, {422, M::kNone}},
       Returns<std::shared_ptr<File>>([](const APIClient& c, const Context& x) {
         // The one row whose answer is not JSON: it is accepted as YAML and handed over as a file.
         // The tests of ResetVarsDownloadTest look at that file.
         return c.SystemsApi.DownloadResetVars(x).ResetForm(SampleReset()).Execute();
       })},
      {"SystemsApi.IndexHosts",
       {"GET", "/api/v2/systems/hosts", kJson, kNone, kKey, kNoBody},
       {{300, M::kDataManagementError}, {404, M::kDataManagementError}, {500, M::kDataManagementError}},
       Returns<ListHostsResponse>(
           [](const APIClient& c, const Context& x) { return c.SystemsApi.IndexHosts(x).Execute(); })},
      {"SystemsApi.IndexServices",
       {"GET", "/api/v2/systems/services", kJson, kNone, kKey, kNoBody},
       {{401, M::kDataManagementError}, {500, M::kDataManagementError}},
       Returns<ListServicesResponse>(
           [](const APIClient& c, const Context& x) { return c.SystemsApi.IndexServices(x).Execute(); })},
      // Logs.
      {"LogsApi.IndexLogs",
       {"GET",
        "/api/v2/"
        "logs?hostname=h1&level=%3E%3Cinfo%7Cwarn&limit=0&msg=disk+full&offset=5&tag=&time=%3C%3E2024-01-02T03%3A04%"
        "3A05Z%7C2024-01-03T00%3A00%3A00Z",
        kJson, kNone, kKey, kNoBody},
       {{500, M::kNone}},
       Returns<LogCollection>([](const APIClient& c, const Context& x) {
         // All seven filters at once, set in an order other than that of the query, which is
         // sorted from hostname to time. In a query a space becomes a plus, as in disk+full, where
         // a path has %20. The comparison signs and the bar are escaped, so "><info|warn" is sent
         // as %3E%3Cinfo%7Cwarn. The empty tag was set and is therefore sent as "tag=".
         return c.LogsApi.IndexLogs(x)
             .Limit(0)
             .Offset(5)
             .Level("><info|warn")
             .Time("<>2024-01-02T03:04:05Z|2024-01-03T00:00:00Z")
             .Msg("disk full")
             .Hostname("h1")
             .Tag("")
             .Execute();
       })},
      {"LogsApi.ClearNotifications",
       {"POST", "/api/v2/logs/clear_notifications", kNone, kNone, kKey, kNoBody},
       {{500, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) { return c.LogsApi.ClearNotifications(x).Execute(); })},
      {"LogsApi.ShowLogsConfig",
       {"GET", "/api/v2/logs/config", kJson, kNone, kKey, kNoBody},
       {{404, M::kDataManagementError}, {422, M::kDataManagementError}},
       Returns<ConfigLogger>(
           [](const APIClient& c, const Context& x) { return c.LogsApi.ShowLogsConfig(x).Execute(); })},
      {"LogsApi.UpdateLogsConfig",
       {"PUT", "/api/v2/logs/config", kJson, kJson, kKey, "{\"level\":\"debug\"}\n"},
       {{422, M::kModelError}, {400, M::kDataManagementError}, {500, M::kDataManagementError}},
       Returns<ConfigLogger>([](const APIClient& c, const Context& x) {
         // Two kinds of error model in one operation: 422 gives the one with messages, 400 and 500
         // the data management one. A mix-up between them shows only in a row that lists both.
         return c.LogsApi.UpdateLogsConfig(x).ConfigLogger(SampleLogger()).Execute();
       })},
      // E-mail.
      {"EmailApi.CreateRecipient",
       {"POST", "/api/v2/email/recipients", kJson, kJson, kKey, "{\"email_address\":\"a@b.c\",\"severity_low\":0}\n"},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<EmailRecipient>([](const APIClient& c, const Context& x) {
         return c.EmailApi.CreateRecipient(x).EmailRecipientBody(SampleRecipient()).Execute();
       })},
      {"EmailApi.DestroyRecipient",
       {"DELETE", "/api/v2/email/recipients/e%201", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.EmailApi.DestroyRecipient(x, "e 1").Execute(); })},
      {"EmailApi.IndexRecipients",
       {"GET", "/api/v2/email/recipients", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<EmailRecipientCollection>(
           [](const APIClient& c, const Context& x) { return c.EmailApi.IndexRecipients(x).Execute(); })},
      {"EmailApi.ShowRecipient",
       {"GET", "/api/v2/email/recipients/e%2F1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<EmailRecipient>(
           [](const APIClient& c, const Context& x) { return c.EmailApi.ShowRecipient(x, "e/1").Execute(); })},
      {"EmailApi.ShowRelayServer",
       {"GET", "/api/v2/email/relay_server", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<EmailRelayServer>(
           [](const APIClient& c, const Context& x) { return c.EmailApi.ShowRelayServer(x).Execute(); })},
      {"EmailApi.UpdateRecipient",
       {"PUT", "/api/v2/email/recipients/", kJson, kJson, kKey, "{\"email_address\":\"a@b.c\",\"severity_low\":0}\n"},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<EmailRecipient>([](const APIClient& c, const Context& x) {
         // An empty identifier is sent as it is: the path ends in a slash after recipients, and
         // the client reports no error of its own.
         return c.EmailApi.UpdateRecipient(x, "").EmailRecipientBody(SampleRecipient()).Execute();
       })},
      {"EmailApi.UpdateRelayServer",
       {"PUT", "/api/v2/email/relay_server", kJson, kJson, kKey, "{\"password\":\"s\"}\n"},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<EmailRelayServer>([](const APIClient& c, const Context& x) {
         // A single setting goes out as a PUT with only that key in its body.
         return c.EmailApi.UpdateRelayServer(x).EmailRelayServerBody(SampleRelay()).Execute();
       })},
      // SNMP.
      {"SnmpApi.CreateTrap",
       {"POST", "/api/v2/snmp/traps", kJson, kJson, kKey,
        "{\"community\":\"public\",\"severity_high\":0,\"version\":\"2c\"}\n"},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<SnmpTrap>([](const APIClient& c, const Context& x) {
         return c.SnmpApi.CreateTrap(x).SnmpTrapBody(SampleTrap()).Execute();
       })},
      {"SnmpApi.DestroyTrap",
       {"DELETE", "/api/v2/snmp/traps/t%2F1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) { return c.SnmpApi.DestroyTrap(x, "t/1").Execute(); })},
      {"SnmpApi.IndexTraps",
       {"GET", "/api/v2/snmp/traps", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<SnmpTrapCollection>(
           [](const APIClient& c, const Context& x) { return c.SnmpApi.IndexTraps(x).Execute(); })},
      {"SnmpApi.ShowServerConfiguration",
       {"GET", "/api/v2/snmp/server_configuration", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<SnmpServerConfiguration>(
           [](const APIClient& c, const Context& x) { return c.SnmpApi.ShowServerConfiguration(x).Execute(); })},
      {"SnmpApi.ShowTrap",
       {"GET", "/api/v2/snmp/traps/t%201", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<SnmpTrap>([](const APIClient& c, const Context& x) { return c.SnmpApi.ShowTrap(x, "t 1").Execute(); })},
      {"SnmpApi.UpdateServerConfiguration",
       {"PUT", "/api/v2/snmp/server_configuration", kJson, kJson, kKey, "{\"location\":\"rack 1\"}\n"},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<SnmpServerConfiguration>([](const APIClient& c, const Context& x) {
         // The relay server above and this configuration have no identifier in their paths, so the
         // body is all that the caller supplies.
         return c.SnmpApi.UpdateServerConfiguration(x).SnmpServerConfigurationBody(SampleSnmpServer()).Execute();
       })},
      {"SnmpApi.UpdateTrap",
       {"PUT", "/api/v2/snmp/traps/t1", kJson, kJson, kKey,
        "{\"community\":\"public\",\"severity_high\":0,\"version\":\"2c\"}\n"},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<SnmpTrap>([](const APIClient& c, const Context& x) {
         return c.SnmpApi.UpdateTrap(x, "t1").SnmpTrapBody(SampleTrap()).Execute();
       })},
  };
  // The number of rows for each service, counted by the name before the dot. They add up to the
  // total checked next: 20 + 3 + 4 + 7 + 7 = 41.
  ExpectOperations(rows, {{"UsersApi", 20}, {"SystemsApi", 3}, {"LogsApi", 4}, {"EmailApi", 7}, {"SnmpApi", 7}});
  // Stops the test before the rows are run if the table has lost or gained one; a new operation
  // changes this number and that of its service.
  ASSERT_EQ(rows.size(), 41u);
  CheckRows(rows);
}

// Each call leaves out just the setter of the body and gives whatever the path needs, so the
// missing body is the only cause of the error. The message names the parameter in lower camel
// case, and for SignIn that is user, not userBody.
TEST_F(AdminOperationsTest, MissingRequiredBodySendsNothing) {
  // These 15 operations are the rows of the table above that send a JSON body. An operation with a
  // required body belongs in both lists.
  CheckRequired({
      {"CreateUser",
       Returns<User>([](const APIClient& c, const Context& x) { return c.UsersApi.CreateUser(x).Execute(); }),
       "userBody is required and must be specified"},
      {"UpdateUser",
       Returns<User>([](const APIClient& c, const Context& x) { return c.UsersApi.UpdateUser(x, "7").Execute(); }),
       "userBody is required and must be specified"},
      {"SignIn", Returns<User>([](const APIClient& c, const Context& x) { return c.UsersApi.SignIn(x).Execute(); }),
       "user is required and must be specified"},
      {"CreateApiKey",
       Returns<ApiKeyFull>([](const APIClient& c, const Context& x) { return c.UsersApi.CreateApiKey(x).Execute(); }),
       "apiKeyBody is required and must be specified"},
      {"UpdateApiKey", Returns<ApiKeyFull>([](const APIClient& c, const Context& x) {
         // The identifier is given, as the path needs one; only the body is missing.
         return c.UsersApi.UpdateApiKey(x, 7).Execute();
       }),
       "apiKeyBody is required and must be specified"},
      {"CreateConfiguration", Returns<UserConfiguration>([](const APIClient& c, const Context& x) {
         return c.UsersApi.CreateConfiguration(x).Execute();
       }),
       "configurationBody is required and must be specified"},
      {"UpdateConfiguration", Returns<UserConfiguration>([](const APIClient& c, const Context& x) {
         // An identifier with a slash is fine in a path once it is escaped, so it cannot be what
         // stops this call.
         return c.UsersApi.UpdateConfiguration(x, "a/b").Execute();
       }),
       "configurationBody is required and must be specified"},
      {"DownloadResetVars", Returns<std::shared_ptr<File>>([](const APIClient& c, const Context& x) {
         return c.SystemsApi.DownloadResetVars(x).Execute();
       }),
       "resetForm is required and must be specified"},
      {"UpdateLogsConfig", Returns<ConfigLogger>([](const APIClient& c, const Context& x) {
         return c.LogsApi.UpdateLogsConfig(x).Execute();
       }),
       "configLogger is required and must be specified"},
      {"CreateRecipient", Returns<EmailRecipient>([](const APIClient& c, const Context& x) {
         return c.EmailApi.CreateRecipient(x).Execute();
       }),
       "emailRecipientBody is required and must be specified"},
      {"UpdateRecipient", Returns<EmailRecipient>([](const APIClient& c, const Context& x) {
         return c.EmailApi.UpdateRecipient(x, "e").Execute();
       }),
       "emailRecipientBody is required and must be specified"},
      {"UpdateRelayServer", Returns<EmailRelayServer>([](const APIClient& c, const Context& x) {
         return c.EmailApi.UpdateRelayServer(x).Execute();
       }),
       "emailRelayServerBody is required and must be specified"},
      {"CreateTrap",
       Returns<SnmpTrap>([](const APIClient& c, const Context& x) { return c.SnmpApi.CreateTrap(x).Execute(); }),
       "snmpTrapBody is required and must be specified"},
      {"UpdateTrap",
       Returns<SnmpTrap>([](const APIClient& c, const Context& x) { return c.SnmpApi.UpdateTrap(x, "t").Execute(); }),
       "snmpTrapBody is required and must be specified"},
      {"UpdateServerConfiguration", Returns<SnmpServerConfiguration>([](const APIClient& c, const Context& x) {
         return c.SnmpApi.UpdateServerConfiguration(x).Execute();
       }),
       "snmpServerConfigurationBody is required and must be specified"},
  });
}

// Which model an error carries depends on the status and not on the body. The body of the 403 has
// the same shape as that of the first 401, but no model comes of it, because the operation has
// none for 403.
TEST_F(AdminOperationsTest, CurrentUserErrorModels) {
  // One canned answer, the error text expected for it, and a check of the model, which needs a
  // function because the type of the model differs from case to case.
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
         // Guards the uses of the pointer below. A failed assertion leaves only this lambda, so
         // the loop goes on with the remaining cases.
         ASSERT_NE(m, nullptr);
         EXPECT_TRUE(m->HasError());
         EXPECT_EQ(m->GetError(), "token expired");
       }},
      {"401 with an empty body", kvtest::Answer(401, "Unauthorized", {{"Content-Type", "application/json"}}, ""),
       "401 Unauthorized",
       [](const GenericOpenAPIError& e) {
         const GenericError* m = e.ModelAs<GenericError>();
         ASSERT_NE(m, nullptr);
         // An empty body still gives a model of the type for its status, with nothing set in it.
         // Callers therefore have to ask HasError before they rely on the text.
         EXPECT_FALSE(m->HasError());
       }},
      {"404", kvtest::Answer(404, "Not Found", {{"Content-Type", "application/json"}}, R"({"messages":["a","b"]})"),
       "404 Not Found",
       [](const GenericOpenAPIError& e) {
         const ModelError* m = e.ModelAs<ModelError>();
         ASSERT_NE(m, nullptr);
         // The parentheses around the vector are needed: the preprocessor would otherwise take the
         // comma between "a" and "b" for one between arguments of the macro.
         EXPECT_EQ(m->GetMessages(), (std::vector<std::string>{"a", "b"}));
       }},
      {"403", kvtest::Answer(403, "Forbidden", {{"Content-Type", "application/json"}}, R"({"error":"no"})"),
       "403 Forbidden", [](const GenericOpenAPIError& e) { EXPECT_FALSE(e.Model().has_value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer has to be queued before the call, since Execute returns only when the exchange is
    // over.
    server.Enqueue(c.answer);
    ExecuteResult<User> out = client->UsersApi.ShowCurrentUser(keyed).Execute();
    // Makes sure that there is an error and that it came from an answer of the server, as both are
    // dereferenced below.
    ASSERT_TRUE(out.error && out.error->AsAPIError());
    // The text is the status line alone; what the server wrote, such as "token expired", is
    // reached only through the model or the body.
    EXPECT_EQ(out.error->Text(), c.status_text);
    c.check(*out.error->AsAPIError());
  }
}

// The table expects no API key from SignIn; this test adds that the key is left out alone, while
// an access token in the same context is still sent.
TEST_F(AdminOperationsTest, SignInIgnoresTheApiKeyButKeepsContextCredentials) {
  // The new context is made from the one with the API key, so both credentials are on offer to the
  // call.
  Context token = keyed.WithValue(ContextAccessToken, std::string("t"));
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, R"({"username":"ann","id":3})"));
  ExecuteResult<User> out = client->UsersApi.SignIn(token).User(SampleSignIn()).Execute();
  ASSERT_FALSE(out.error) << out.error->Text();
  EXPECT_EQ(out.result.GetUsername(), "ann");
  EXPECT_EQ(out.result.GetId(), 3);
  // Comparing the whole list of values shows that the header was sent exactly once and holds
  // nothing but the token.
  EXPECT_EQ(server.Requests().back().HeaderValues("Authorization"), std::vector<std::string>{"Bearer t"});
}

// Without a setter there is no parameter, not even one with a default or an empty value: the
// targets end at the path, with no question mark.
TEST_F(AdminOperationsTest, PagedAndFilteredListsSendNoQueryWithoutSetters) {
  // The results of the four calls are not looked at, because only the requests that the server saw
  // matter here.
  client->LogsApi.IndexLogs(keyed).Execute();
  client->UsersApi.IndexUsers(keyed).Execute();
  client->UsersApi.IndexApiKeys(keyed).Execute();
  client->UsersApi.IndexConfigurations(keyed).Execute();
  auto seen = server.Requests();
  // Has to hold before the entries are indexed; the calls are made one after the other, so entry 0
  // is the logs, 1 the users, and so on.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/api/v2/logs");
  EXPECT_EQ(seen[1].target, "/api/v2/users");
  EXPECT_EQ(seen[2].target, "/api/v2/users/me/api_keys");
  EXPECT_EQ(seen[3].target, "/api/v2/users/me/configurations");
}

// Gives both download tests the same call, so that they differ only in the answer the server has
// queued.
class ResetVarsDownloadTest : public AdminOperationsTest {
 protected:
  // The result pairs a shared pointer to the file with an optional error. The pointer can be null
  // without an error, as the last test shows, so both have to be checked.
  ExecuteResult<std::shared_ptr<File>> Download() {
    return client->SystemsApi.DownloadResetVars(keyed).ResetForm(SampleReset()).Execute();
  }
};

// The type of the answer must not matter: YAML, broken JSON, binary HTML and an answer without a
// type all have to come out as a file with exactly the bytes that were sent.
TEST_F(ResetVarsDownloadTest, AnySuccessAnswerBecomesAPrivateFileAtItsStart) {
  struct Case {
    // Empty means that the answer has no Content-Type header at all, not one with an empty value.
    std::string type;
    std::string body;
  };
  // The body of the HTML case is given with its length, 3 + 1 + 1 + 4 = 9 bytes. Without it the
  // string would end at the zero byte, after the first 3, and the case would no longer test binary
  // content.
  const Case cases[] = {
      {"application/x-yaml", "vars:\n  a: 1\n"},
      {"application/json", "{not json"},  // never parsed
      {"text/html; charset=utf-8", std::string("<b>\0\xff</b>", 9)},
      {"", "no type at all"},
  };
  // Kept beyond the loop, since the files are looked for again after the objects that held them
  // are gone.
  std::vector<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    kvtest::HeaderList headers;
    if (!c.type.empty()) headers.push_back({"Content-Type", c.type});
    server.Enqueue(kvtest::Answer(200, "OK", headers, c.body));
    auto out = Download();
    ASSERT_FALSE(out.error) << out.error->Text();
    // The pointer is checked apart from the error, as a success may come without a file; it is
    // dereferenced on the next line.
    ASSERT_NE(out.result, nullptr);
    File& file = *out.result;
    names.push_back(file.Name());
    EXPECT_TRUE(file.IsOpen());
    // Searching from the end with position 0 can match only at the start, so this tests for the
    // prefix of the name. The folder is cut off first.
    EXPECT_EQ(std::filesystem::path(file.Name()).filename().string().rfind("HttpClientFile", 0), 0u) << file.Name();
    // Must come before ReadAll, which moves the position. An offset that cannot be read gives -1
    // and fails the check too.
    EXPECT_EQ(file.Offset().value_or(-1), 0);
    // The stand-by text equals none of the four bodies, so a failed read cannot pass as a match.
    EXPECT_EQ(file.ReadAll().value_or("<unreadable>"), c.body);
    struct stat st {};
    ASSERT_EQ(stat(file.Name().c_str(), &st), 0);
    // The mask removes the bits for the type of file and keeps the permissions: 0600 lets the
    // owner read and write and gives nobody else access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Each call leaves a file of its own behind for the caller.
  for (size_t i = 0; i < names.size(); ++i) {
    // By now the results of the loop have been destroyed, so a file that still exists was not
    // deleted along with its object. Removing it is left to the caller.
    EXPECT_TRUE(std::filesystem::exists(names[i]));
    // Compares each name with the later ones only, which for four files makes 3 + 2 + 1 = 6 pairs,
    // each checked once.
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
    // Clears up what the test has made; it comes after the check that the file exists and does not
    // affect the comparisons, which use only the names.
    std::filesystem::remove(names[i]);
  }
}

// The two ways to end without a file: a success with nothing in it, which is no error, and an
// error answer, whose body goes into the error.
TEST_F(ResetVarsDownloadTest, EmptyAnswerGivesNoFileAndErrorAnswerNoModel) {
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/x-yaml"}}, ""));
  auto empty = Download();
  EXPECT_FALSE(empty.error) << empty.error->Text();
  // A caller that looks only at the error would dereference a null pointer here.
  EXPECT_EQ(empty.result, nullptr);

  // The body has the messages that the 404 of ShowCurrentUser turns into a model, but this
  // operation gives no model for any status in its row.
  server.Enqueue(kvtest::Answer(404, "Not Found", {{"Content-Type", "application/json"}}, R"({"messages":["x"]})"));
  auto missing = Download();
  ASSERT_TRUE(missing.error && missing.error->AsAPIError());
  EXPECT_EQ(missing.error->Text(), "404 Not Found");
  // The raw body is kept although no model was made from it, so the caller can still read what the
  // server said.
  EXPECT_EQ(missing.error->AsAPIError()->Body(), R"({"messages":["x"]})");
  EXPECT_FALSE(missing.error->AsAPIError()->Model().has_value());
  // The body of an error is not stored as a file.
  EXPECT_EQ(missing.result, nullptr);
}

}  // namespace
}  // namespace sdk
