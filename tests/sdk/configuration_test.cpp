#include "sdk/core/configuration.h"

#include <gtest/gtest.h>

#include "sdk/core/context.h"

namespace sdk {
namespace {

ServerConfigurations EnumServers() {
  return {ServerConfiguration{
      .URL = "{scheme}://{host}/v{version}/{scheme}",
      .Description = "",
      .Variables = {{"scheme",
                     ServerVariable{.Description = "", .DefaultValue = "https", .EnumValues = {"http", "https"}}},
                    {"host", ServerVariable{.Description = "", .DefaultValue = "h", .EnumValues = {}}}},
  }};
}

TEST(ServerConfigurationsTest, URLFillsVariablesOrReportsExactErrors) {
  ServerConfigurations none;
  ServerVariables http{{"scheme", "http"}, {"host", "x:1"}, {"unused", "u"}};
  ServerVariables upper{{"scheme", "HTTP"}};
  // A query or a fragment in a value would take in every operation's path.
  ServerVariables query{{"url", "http://bob:pw@h:1/base?q=1#f"}};
  ServerVariables fragment{{"url", "http://h:1#frag"}};
  ServerVariables in_host{{"host", "x?y"}};
  // A raw '#' or '?' in a password: nothing after it is quoted.
  ServerVariables hash_in_password{{"url", "http://bob:Pw1#Pw2@127.0.0.1:1"}};
  ServerVariables mark_in_password{{"url", "http://bob:Pw1?Pw2@127.0.0.1:1/p"}};
  // Nor when the user information has no ':' (a token given as the user's
  // name), or has it only after the character.
  ServerVariables mark_in_user{{"url", "http://TOKxyz?PARTtwo@127.0.0.1:1"}};
  ServerVariables hash_in_user{{"url", "http://TOKxyz#PARTtwo@127.0.0.1:1"}};
  ServerVariables colon_after_mark{{"url", "http://TOKxyz?PART:two@127.0.0.1:1"}};
  ServerVariables two_ats{{"url", "alice@h?x@host"}};
  ServerVariables no_scheme{{"url", "bob:Pw1#Pw2@127.0.0.1:1"}};
  struct Case {
    const char* name;
    const ServerConfigurations& servers;
    int index;
    const ServerVariables* variables;
    std::string want;  // address, or error text
    bool ok;
  };
  auto one = EnumServers();
  auto def = NewConfiguration()->Servers;
  const Case cases[] = {
      {"defaults, unknown placeholder kept", one, 0, nullptr, "https://h/v{version}/https", true},
      {"given values, extra entry ignored", one, 0, &http, "http://x:1/v{version}/http", true},
      {"enum compares case", one, 0, &upper,
       "The variable scheme in the server URL has invalid value HTTP. Must be [http https]", false},
      {"query", def, 0, &query,
       "parse \"http://bob:xxxxx@h:1/base?q=1#f\": query \"?q=1\" not allowed in a server address", false},
      {"fragment", def, 0, &fragment, "parse \"http://h:1#frag\": fragment \"#frag\" not allowed in a server address",
       false},
      {"'#' before '@'", def, 0, &hash_in_password,
       "parse \"http://bob:xxxxx@127.0.0.1:1\": \"#\" not allowed in the user name or password of a server address; in "
       "a password, "
       "\"?\" is written %3F and \"#\" %23",
       false},
      {"'?' before '@'", def, 0, &mark_in_password,
       "parse \"http://bob:xxxxx@127.0.0.1:1/p\": \"?\" not allowed in the user name or password of a server address; "
       "in a password, "
       "\"?\" is written %3F and \"#\" %23",
       false},
      {"'?' in a user name", def, 0, &mark_in_user,
       "parse \"http://TOKxyz?xxxxx@127.0.0.1:1\": \"?\" not allowed in the user name or password of a server address; "
       "in a password, "
       "\"?\" is written %3F and \"#\" %23",
       false},
      {"'#' in a user name", def, 0, &hash_in_user,
       "parse \"http://TOKxyz#xxxxx@127.0.0.1:1\": \"#\" not allowed in the user name or password of a server address; "
       "in a password, "
       "\"?\" is written %3F and \"#\" %23",
       false},
      {"':' after '?'", def, 0, &colon_after_mark,
       "parse \"http://TOKxyz?xxxxx@127.0.0.1:1\": \"?\" not allowed in the user name or password of a server address; "
       "in a password, "
       "\"?\" is written %3F and \"#\" %23",
       false},
      {"two '@'", def, 0, &two_ats,
       "parse \"alice@h?xxxxx@host\": \"?\" not allowed in the user name or password of a server address; in a "
       "password, "
       "\"?\" is written %3F and \"#\" %23",
       false},
      {"no scheme", def, 0, &no_scheme,
       "parse \"bob:xxxxx@127.0.0.1:1\": \"#\" not allowed in the user name or password of a server address; in a "
       "password, "
       "\"?\" is written %3F and \"#\" %23",
       false},
      {"query in a part", one, 0, &in_host, "parse \"x?y\": query \"?y\" not allowed in a server address", false},
      {"index past the end", def, 1, nullptr, "Index 1 out of range 0", false},
      {"negative index", def, -1, nullptr, "Index -1 out of range 0", false},
      {"empty list", none, 0, nullptr, "Index 0 out of range -1", false},
  };
  for (const auto& c : cases) {
    auto got = c.servers.URL(c.index, c.variables);
    ASSERT_EQ(got.has_value(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? *got : got.error().Text(), c.want) << c.name;
  }
}

TEST(ConfigurationTest, NewConfigurationDefaults) {
  auto cfg = NewConfiguration();
  EXPECT_TRUE(cfg->Host.empty());
  EXPECT_TRUE(cfg->Scheme.empty());
  EXPECT_TRUE(cfg->DefaultHeader.empty());
  EXPECT_FALSE(cfg->UserAgent.empty());
  EXPECT_FALSE(cfg->Debug);
  EXPECT_EQ(cfg->HTTPClient, nullptr);
  ASSERT_EQ(cfg->Servers.size(), 1u);
  EXPECT_EQ(cfg->Servers[0].URL, "{url}/api/v2");
  EXPECT_EQ(cfg->Servers[0].Description, "No description provided");
  EXPECT_EQ(cfg->Servers[0].Variables.at("url").Description, "URL of server");
  EXPECT_TRUE(cfg->Servers[0].Variables.at("url").EnumValues.empty());
}

TEST(ConfigurationTest, AddDefaultHeaderKeepsLastValueAndNamesAsGiven) {
  Configuration cfg;
  cfg.AddDefaultHeader("refresh-token", "a");
  cfg.AddDefaultHeader("refresh-token", "b");
  cfg.AddDefaultHeader("Refresh-Token", "c");
  EXPECT_EQ(cfg.DefaultHeader.size(), 2u);
  EXPECT_EQ(cfg.DefaultHeader.at("refresh-token"), "b");
}

TEST(ConfigurationTest, ServerURLWithContextSelection) {
  auto cfg = NewConfiguration();
  const std::string op = "PoolsApiService.ShowPool";
  const std::string def = "http://localhost/api/v2";
  auto bg = Context::Background();
  ServerVariables url{{"url", "https://srv/"}};
  using Indices = std::map<std::string, int>;
  using OpVars = std::map<std::string, ServerVariables>;
  struct Case {
    const char* name;
    Context ctx;
    std::string want;
  };
  const Case cases[] = {
      {"absent context: first server, defaults", Context(), def},
      {"no serverVariables: default url", bg, def},
      {"url ending in a slash is not normalised", bg.WithValue(ContextServerVariables, url), "https://srv//api/v2"},
      {"operation indices without this operation: index 0",
       bg.WithValue(ContextOperationServerIndices, Indices{{"X.Y", 3}}), def},
      {"wrong serverIndex type unused when the operation has its index",
       bg.WithValue(ContextServerIndex, std::string("1")).WithValue(ContextOperationServerIndices, Indices{{op, 0}}),
       def},
      {"operation variables replace the general ones whole",
       bg.WithValue(ContextServerVariables, url)
           .WithValue(ContextOperationServerVariables, OpVars{{op, {{"other", "x"}}}}),
       def},
      {"plain string key is another entry", bg.WithValue(std::string("serverVariables"), url), def},
  };
  for (const auto& c : cases) {
    auto got = cfg->ServerURLWithContext(c.ctx, op);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(ConfigurationTest, ServerURLWithContextTypeErrors) {
  auto cfg = NewConfiguration();
  auto bg = Context::Background();
  struct Case {
    Context ctx;
    std::string want;
  };
  const Case cases[] = {
      {bg.WithValue(ContextServerIndex, std::string("1")), "Invalid type std::string should be int"},
      {bg.WithValue(ContextServerIndex, 1), "Index 1 out of range 0"},
      {bg.WithValue(ContextOperationServerIndices, 5), "Invalid type int should be std::map<std::string, int>"},
      {bg.WithValue(ContextServerVariables, 5),
       "ctx value of ContextServerVariables has invalid type int should be std::map<std::string, std::string>"},
      {bg.WithValue(ContextOperationServerVariables, ServerVariables{}),
       "ctx value of ContextOperationServerVariables has invalid type std::map<std::string, std::string> should be "
       "std::map<std::string, std::map<std::string, std::string>>"},
  };
  for (const auto& c : cases) {
    auto got = cfg->ServerURLWithContext(c.ctx, "A.B");
    ASSERT_FALSE(got.has_value()) << c.want;
    EXPECT_EQ(got.error().Text(), c.want);
    EXPECT_FALSE(got.error().IsAPIError());
  }
}

TEST(ConfigurationTest, OperationServersChangeOneOperationOnly) {
  auto cfg = NewConfiguration();
  cfg->OperationServers["PoolsApiService.IndexPools"] = {
      ServerConfiguration{.URL = "http://other", .Description = "", .Variables = {}}};
  auto ctx = Context::Background();
  EXPECT_EQ(*cfg->ServerURLWithContext(ctx, "PoolsApiService.IndexPools"), "http://other");
  EXPECT_EQ(*cfg->ServerURLWithContext(ctx, "PoolsApiService.ShowPool"), "http://localhost/api/v2");
}

TEST(ContextTest, KeysOfOtherTypesAreOtherEntries) {
  struct FrontEndKey {
    std::string text;
  };
  auto ctx = Context::Background().WithValue(FrontEndKey{"accesstoken"}, std::string("a"));
  EXPECT_EQ(ctx.Value<std::string>(ContextAccessToken), nullptr);
  ctx = ctx.WithValue(ContextAccessToken, std::string("b"));
  EXPECT_EQ(*ctx.Value<std::string>(ContextAccessToken), "b");
  EXPECT_EQ(*ctx.Value<std::string>(FrontEndKey{"accesstoken"}), "a");
  EXPECT_EQ(ContextAccessToken.String(), "auth accesstoken");
}

TEST(ContextTest, CancellationReachesChildren) {
  auto [parent, cancel] = Context::Background().WithCancel();
  auto child = parent.WithValue(ContextServerIndex, 0);
  EXPECT_FALSE(child.Done());
  cancel();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(child.Cancelled());
  EXPECT_TRUE(child.WithDeadline(std::chrono::steady_clock::now() + std::chrono::hours(1)).Cancelled());
  // A deadline that passed ends the call but is no cancellation.
  const Context late = Context::Background().WithDeadline(std::chrono::steady_clock::now());
  EXPECT_TRUE(late.Done());
  EXPECT_FALSE(late.Cancelled());
  EXPECT_FALSE(Context::Background().Cancelled());
  EXPECT_FALSE(Context().Cancelled());
}

}  // namespace
}  // namespace sdk
