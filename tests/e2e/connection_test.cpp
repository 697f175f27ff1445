// kv run as a process against the simulated server: the authentication
// methods and their order, the refresh-token header, the device flow with
// its stored session and browser, trusted roots for HTTPS, config review and
// config clear-session.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/client/config/alias_configuration.h"
#include "src/client/connection/session_store.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_tls_cert.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using kv::test::ProcessResult;
using kvtest::SimServer;

constexpr const char* kNoMethod =
    "level=fatal msg=\"No authentication method available, cannot connect to server! See `kv config save --help`.\"\n";

unsigned Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class KvConnection : public ::testing::Test {
 protected:
  KvConnection() {
    // A stand-in for the browser opener: records its arguments, one a line,
    // after their count.
    dir_.Write("bin/xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$KV_TEST_RECORD.part\"\nmv \"$KV_TEST_RECORD.part\" "
               "\"$KV_TEST_RECORD\"\n");
    fs::permissions(dir_.path() + "/bin/xdg-open", fs::perms::owner_all);
  }
  ~KvConnection() override { server_.Stop(); }
  void SetUp() override { ASSERT_EQ(server_.Start(), std::nullopt); }

  // Runs kv with "-C <config folder>" and `args`, and `extra` in its
  // environment.
  ProcessResult Run(const Args& args, const kv::test::Environment& extra = {}) {
    Args all{"-C", ConfigDir()};
    all.insert(all.end(), args.begin(), args.end());
    kv::test::Environment env{{"HOME", dir_.path() + "/home"},
                              {"PATH", dir_.path() + "/bin:/usr/bin:/bin"},
                              {"KV_TEST_RECORD", BrowserRecord()}};
    env.insert(extra.begin(), extra.end());
    return kv::test::RunProcess(KV_BINARY, all, env);
  }
  std::string Read(const std::string& path) const { return dir_.Read(path); }

  // The arguments the stand-in browser opener got. kv does not wait for
  // it, so this waits for its record (bounded only as a guard against a
  // hang: two minutes, far past what the opener takes on a busy machine).
  std::vector<std::string> BrowserArguments() {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(BrowserRecord()) && std::chrono::steady_clock::now() < guard) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::istringstream in(Read(BrowserRecord()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string ConfigDir() const { return dir_.path() + "/conf"; }
  std::string BrowserRecord() const { return dir_.path() + "/browser-record"; }
  std::string URL() const { return server_.BaseURL(); }
  std::string Review(const std::string& url, const std::string& user, bool access, bool refresh) const {
    std::string out = "         URL: " + url + "\n    Username: " + user + "\n";
    if (access) out += "Access Token: ********\n";
    if (refresh) out += "Refresh Token: ********\n";
    return out + "\n";
  }

  kv::test::TempDir dir_{"kv-conn"};
  SimServer server_;
};

TEST_F(KvConnection, RejectedTokenThenUserAndPasswordWithTheRefreshTokenOnBoth) {
  server_.AddUser("alice", "pw");
  ProcessResult r = Run({"config", "review", "--url", URL(), "--access-token", "bad", "--refresh-token", "rt",
                         "--username", "alice", "--password", "pw"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "level=info msg=\"Connecting with access token...\"\n"
            "level=warning msg=\"Can't contact server: Invalid access token.\"\n"
            "level=info msg=\"Connecting with user/password...\"\n"
            "level=info msg=\"Connected with user alice\"\n");
  // The accepted method used no access token; the refresh token stays.
  EXPECT_EQ(r.out, Review(URL(), "alice", false, true));

  const auto journal = server_.Journal();
  ASSERT_EQ(journal.size(), 2u);
  for (const auto& request : journal) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, SimServer::kUsersMePath);
    EXPECT_EQ(request.HeaderValues("Refresh-Token"), std::vector<std::string>{"rt"});
    EXPECT_EQ(request.HeaderValues("Authorization").size(), 1u);
  }
  EXPECT_EQ(journal[0].Header("Authorization"), "Bearer bad");
  EXPECT_EQ(journal[1].Header("Authorization"), "Basic YWxpY2U6cHc=");  // alice:pw
}

TEST_F(KvConnection, RefreshTokenWithoutAccessTokenIsNeverSent) {
  server_.AddUser("alice", "pw");
  ProcessResult r =
      Run({"config", "review", "--url", URL(), "--refresh-token", "rt", "--username", "alice", "--password", "pw"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Review(URL(), "alice", false, false));
  const auto journal = server_.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_TRUE(journal[0].HeaderValues("Refresh-Token").empty());
}

TEST_F(KvConnection, NoMethodOrNoneAcceptedIsFatal) {
  // No credentials: nothing is sent.
  ProcessResult none = Run({"config", "review", "--url", URL()});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, kNoMethod);
  EXPECT_TRUE(server_.Journal().empty());

  // Every method refused.
  ProcessResult refused = Run({"config", "review", "--url", URL(), "--access-token", "bad", "--username", "u"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "level=info msg=\"Connecting with access token...\"\n"
            "level=warning msg=\"Can't contact server: Invalid access token.\"\n"
            "level=info msg=\"Connecting with user/password...\"\n"
            "level=warning msg=\"Can't contact server: Invalid user name or password.\"\n" +
                std::string(kNoMethod));
  EXPECT_EQ(server_.Journal().size(), 2u);

  // No address: no method starts.
  ProcessResult no_url = Run({"config", "review", "--access-token", "t"});
  EXPECT_EQ(no_url.status, 1);
  EXPECT_EQ(no_url.err,
            "level=fatal msg=\"Can't contact server\" error=\"parse \\\"\\\": missing protocol scheme\"\n");
}

TEST_F(KvConnection, AnonymousSendsNoTestCall) {
  ProcessResult r = Run({"config", "review", "--url", URL(), "--anonymous", "--access-token", "t", "--username", "u"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Review(URL(), "", false, false));
  EXPECT_TRUE(server_.Journal().empty());
}

TEST_F(KvConnection, AnAddressWithAQueryOrAFragmentSendsNothingAndIsNotSaved) {
  server_.AddToken("good", "tom");
  const struct {
    std::string url;
    std::string error;
  } cases[] = {
      {URL() + "#frag", "parse \\\"" + URL() + "#frag\\\": fragment \\\"#frag\\\" not allowed in a server address"},
      {URL() + "/base?q=1", "parse \\\"" + URL() + "/base?q=1\\\": query \\\"?q=1\\\" not allowed in a server address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ProcessResult tested = Run({"config", "review", "--url", c.url, "--access-token", "good"});
    EXPECT_EQ(tested.status, 1);
    EXPECT_EQ(tested.err, "level=fatal msg=\"Can't contact server\" error=\"" + c.error + "\"\n");
    ProcessResult listed = Run({"--url", c.url, "--anonymous", "task", "list"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err, "level=fatal msg=\"Can't contact server\" error=\"" + c.error + "\"\n");
    EXPECT_TRUE(server_.Journal().empty());

    // Nothing is saved, whichever side of the command's name it is given on.
    for (const Args& save : {Args{"config", "save", "--url", c.url}, Args{"--url", c.url, "config", "save"}}) {
      ProcessResult saved = Run(save);
      EXPECT_EQ(saved.status, 1);
      EXPECT_EQ(saved.err, "level=fatal msg=\"Can't run KV\" error=\"" + c.error + "\"\n");
      EXPECT_FALSE(fs::exists(ConfigDir() + "/config.json"));
    }

    // A command that sends nothing shows the address as it is.
    ProcessResult review = Run({"config", "review", "--url", c.url, "--anonymous"});
    EXPECT_EQ(review.status, 0) << review.err;
    EXPECT_EQ(review.out, Review(c.url, "", false, false));
  }

  // An alias already in the file keeps its address through another save.
  const std::string stored = "{\n \"version\": 1,\n \"aliases\": {\n  \"old\": {\n   \"url\": \"" + URL() + "/?q=1\"\n  }\n }\n}";
  dir_.Write("conf/config.json", stored);
  ASSERT_EQ(Run({"config", "save", "--alias", "new", "--url", URL()}).status, 0);
  EXPECT_NE(Read("conf/config.json").find("\"url\": \"" + URL() + "/?q=1\""), std::string::npos)
      << Read("conf/config.json");
}

TEST_F(KvConnection, NoTextShowsAnyPartOfAnAddresssPassword) {
  // Raw characters that end an address elsewhere, written in a password.
  const std::string shapes[] = {
      "http://bob:Pw1#Pw2@127.0.0.1:1",
      "http://bob:Pw1?Pw2@127.0.0.1:1",
      "http://bob:Pw1/Pw2@127.0.0.1:1",
      "http://bob:Pw1://Pw2@127.0.0.1:1",
      "bob:Pw1@127.0.0.1:1",
      "http://bob:Pw1@host/#f",
  };
  auto shows_no_password = [](const Args& args, const ProcessResult& r) {
    EXPECT_EQ((r.out + r.err).find("Pw"), std::string::npos) << ::testing::PrintToString(args) << r.out << r.err;
  };
  // A warning, and a fatal line or the saved alias.
  for (const auto& url : shapes) {
    for (const Args& args : {Args{"--url", url, "--access-token", "t", "task", "list"},
                             Args{"config", "save", "--alias", "given", "--url", url}}) {
      shows_no_password(args, Run(args));
    }
  }
  // Aliases stored by hand, listed by a save and shown by review.
  std::string aliases;
  for (size_t i = 0; i < std::size(shapes); ++i) {
    aliases += (i ? ",\n" : "") + std::string("  \"a") + std::to_string(i) + "\": {\"url\": \"" + shapes[i] + "\"}";
  }
  dir_.Write("conf/config.json", "{\n \"version\": 1,\n \"aliases\": {\n" + aliases + "\n }\n}");
  std::vector<Args> stored = {{"config", "save", "--alias", "other", "--url", URL()},
                              {"--json", "config", "save", "--alias", "other", "--url", URL()}};
  // Review shows one alias's address, by the rule the save's list follows.
  for (const std::string alias : {"a1", "a4"}) {
    stored.push_back({"config", "review", "--anonymous", "--alias", alias});
    stored.push_back({"--json", "config", "review", "--anonymous", "--alias", alias});
  }
  for (const Args& args : stored) {
    ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bob:xxxxx@"), std::string::npos) << r.out;
    shows_no_password(args, r);
  }
  // Review with a method connects: the address is refused, named by the same rule.
  for (const std::string alias : {"a1", "a4"}) {
    for (const Args& args : {Args{"config", "review", "--access-token", "t", "--alias", alias},
                             Args{"--json", "config", "review", "--access-token", "t", "--alias", alias}}) {
      ProcessResult r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("bob:xxxxx@"), std::string::npos) << r.err;
      shows_no_password(args, r);
    }
  }

  // The refusal of a raw '#' names it and quotes nothing after it.
  ProcessResult refused = Run({"config", "save", "--url", shapes[0]});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(
      refused.err,
      "level=fatal msg=\"Can't run KV\" error=\"parse \\\"http://bob:xxxxx@127.0.0.1:1\\\": \\\"#\\\" not allowed "
      "in the user name or password of a server address; in a password, \\\"?\\\" is written %3F and \\\"#\\\" "
      "%23\"\n");
  // Nor anything of the user information after it when it has no ':' (a
  // token given as the user's name), or has it only after the character.
  for (const std::string url : {"http://TOK?Pw2@127.0.0.1:1", "http://TOK#Pw2@127.0.0.1:1", "TOK?Pw2@127.0.0.1:1",
                                "alice@h?Pw2@127.0.0.1:1", "http://TOK?Pw2:Pw3@127.0.0.1:1"}) {
    for (const Args& args : {Args{"--url", url, "--access-token", "t", "task", "list"},
                             Args{"--json", "--url", url, "--access-token", "t", "task", "list"},
                             Args{"config", "save", "--url", url}}) {
      ProcessResult r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("not allowed in the user name or password"), std::string::npos) << r.err;
      shows_no_password(args, r);
    }
    // Review shows the address by the rule of the refusal.
    for (const Args& args : {Args{"config", "review", "--anonymous", "--url", url},
                             Args{"--json", "config", "review", "--anonymous", "--url", url}}) {
      ProcessResult r = Run(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find(url.substr(0, url.find_first_of("?#") + 1) + "xxxxx@127.0.0.1:1"), std::string::npos)
          << r.out;
      shows_no_password(args, r);
    }
  }

  // A proxy's password, in a proxy kv cannot use and in one the transport
  // cannot read.
  const struct {
    std::string proxy;
    std::string says;
  } proxies[] = {
      {"http://user:Pw1%00Pw2@127.0.0.1:1", "from http_proxy cannot be used"},
      {"user:Pw1://Pw2@127.0.0.1:1", "Unsupported proxy syntax in 'user:xxxxx@127.0.0.1:1'"},
      {"http://user:Pw1 Pw2@127.0.0.1:1", "Unsupported proxy syntax in 'http://user:xxxxx@127.0.0.1:1'"},
  };
  for (const auto& p : proxies) {
    ProcessResult r =
        Run({"--url", "http://kv-target.invalid", "--access-token", "t", "task", "list"}, {{"http_proxy", p.proxy}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(p.says), std::string::npos) << r.err;
    shows_no_password({p.proxy}, r);
  }
}

// A value kv holds as an address (an option, its environment variable, an
// alias's field) is masked as one address wherever a message quotes it: its
// password is hidden whole, also one holding a blank, where the masking of a
// text reads word by word and would show it from the blank on.
TEST_F(KvConnection, AnAddressKvHoldsIsMaskedWholeThoughItsPasswordHoldsABlank) {
  const std::string secret = "2024 Secret";
  // libcurl refuses a blank in a password.
  const std::string refused = "http://bob:" + secret + "@127.0.0.1:1";
  const std::string contact_refused =
      "level=fatal msg=\"Can't contact server\" error=\"parse \\\"http://bob:xxxxx@127.0.0.1:1\\\": Bad password\"\n";
  const std::string device_refused =
      "level=warning msg=\"Can't generate access token\" error=\"device authorization request: POST "
      "\\\"http://a:xxxxx@127.0.0.1:1/auth\\\": Bad password\"\n";
  const struct {
    std::string name;
    Args args;
    kv::test::Environment env;
    std::string aliases;  // config.json's aliases, when not empty
    int status;
    std::string err;  // the message as it was, the address masked
  } cases[] = {
      {"--url given twice",
       {"--url", "http://bob:" + secret + "@h1", "config", "review", "--url", "http://h2"},
       {},
       "",
       2,
       "--url is given twice with different values: \"http://bob:xxxxx@h1\" before \"config review\" and "
       "\"http://h2\" after it\n"},
      {"--url given twice, both with a password",
       {"--url", "http://bob:" + secret + "@h1", "config", "save", "--url", "http://ann:2025 Other@h1"},
       {},
       "",
       2,
       "--url is given twice with different values: \"http://bob:xxxxx@h1\" before \"config save\" and "
       "\"http://ann:xxxxx@h1\" after it\n"},
      {"--authorization-endpoint given twice",
       {"--authorization-endpoint", "http://a:" + secret + "@h/auth", "config", "review", "--authorization-endpoint",
        "http://h/auth"},
       {},
       "",
       2,
       "--authorization-endpoint is given twice with different values: \"http://a:xxxxx@h/auth\" before \"config "
       "review\" and \"http://h/auth\" after it\n"},
      {"--token-endpoint given twice",
       {"--token-endpoint", "http://a:" + secret + "@h/t", "config", "review", "--token-endpoint",
        "http://b:" + secret + "@h/t"},
       {},
       "",
       2,
       "--token-endpoint is given twice with different values: \"http://a:xxxxx@h/t\" before \"config review\" and "
       "\"http://b:xxxxx@h/t\" after it\n"},
      {"KV_URL refused by a connection",
       {"--anonymous", "task", "list"},
       {{"KV_URL", refused}},
       "",
       1,
       contact_refused},
      {"KV_URL refused by a save",
       {"config", "save"},
       {{"KV_URL", "http://bob:" + secret + "@h1#frag"}},
       "",
       1,
       "level=fatal msg=\"Can't run KV\" error=\"parse \\\"http://bob:xxxxx@h1#frag\\\": fragment \\\"#frag\\\" not "
       "allowed in a server address\"\n"},
      {"an alias's address refused",
       {"--alias", "a", "--anonymous", "task", "list"},
       {},
       "\"a\": {\"url\": \"" + refused + "\"}",
       1,
       contact_refused},
      {"an authorization endpoint refused",
       {"config", "review", "--url", "http://127.0.0.1:1", "--authorization-endpoint",
        "http://a:" + secret + "@127.0.0.1:1/auth", "--client-id", "c"},
       {},
       "",
       1,
       "level=info msg=\"Connecting with device flow...\"\n" + device_refused +
           "level=info msg=\"Resetting device flow session...\"\n"
           "level=info msg=\"Connecting with device flow...\"\n" +
           device_refused + kNoMethod},
  };
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(c.name + (json ? ", --json" : ""));
      fs::remove_all(ConfigDir());
      if (!c.aliases.empty()) dir_.Write("conf/config.json", "{\"version\": 1, \"aliases\": {" + c.aliases + "}}");
      Args args = c.args;
      if (json) args.insert(args.begin(), "--json");
      ProcessResult r = Run(args, c.env);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ((r.out + r.err).find("Secret"), std::string::npos) << r.out << r.err;
      EXPECT_EQ((r.out + r.err).find("Other"), std::string::npos) << r.out << r.err;
      if (c.aliases.empty()) {
        EXPECT_FALSE(fs::exists(ConfigDir() + "/config.json"));  // nothing saved
      }
    }
  }
  EXPECT_TRUE(server_.Journal().empty());
}

TEST_F(KvConnection, ReviewAsTextAndJson) {
  server_.AddToken("good", "tom");
  server_.AddToken("nameless", "");
  // An alias kept in the file is used by name.
  ASSERT_EQ(Run({"config", "save", "--alias", "prod", "--url", URL(), "--access-token", "good"}).status, 0);
  struct Case {
    Args args;
    std::string out;
  };
  const Case cases[] = {
      {{"config", "review", "--url", URL(), "--access-token", "good", "--refresh-token", "rt"},
       Review(URL(), "tom", true, true)},
      {{"--json", "config", "review", "--url", URL(), "--access-token", "good", "--refresh-token", "rt"},
       "{\n  \"url\": \"" + URL() +
           "\",\n  \"username\": \"tom\",\n  \"access_token\": \"********\",\n  \"refresh_token\": \"********\"\n}\n"},
      {{"--json", "config", "review", "--url", URL(), "--anonymous"},
       "{\n  \"url\": \"" + URL() + "\",\n  \"username\": \"\"\n}\n"},
      {{"config", "review", "--alias", "prod"}, Review(URL(), "tom", true, false)},
      // A user record without a name: the name is empty.
      {{"config", "review", "--url", URL(), "--access-token", "nameless"}, Review(URL(), "", true, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(KvConnection, ReviewShowsAServerUserNameWithoutItsControlCharacters) {
  // A bell, an escape sequence and U+0085 must not reach the terminal.
  server_.AddToken("odd", "bell\a esc\x1b[31m nel\xc2\x85 end");
  ProcessResult text = Run({"config", "review", "--url", URL(), "--access-token", "odd"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string substitute = "\xef\xbf\xbd";  // U+FFFD
  EXPECT_EQ(text.out,
            Review(URL(), "bell" + substitute + " esc" + substitute + "[31m nel" + substitute + " end", true, false));
  // JSON keeps the name as the server sent it, escaped by the writer, the
  // C1 control too.
  ProcessResult json = Run({"--json", "config", "review", "--url", URL(), "--access-token", "odd"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"username\": \"bell\\u0007 esc\\u001b[31m nel\\u0085 end\""), std::string::npos)
      << json.out;
}

class KvDeviceFlow : public KvConnection {
 protected:
  void SetUp() override {
    KvConnection::SetUp();
    server_.AddUser("alice", "pw");
  }
  // The device-flow settings, with the server at `url` (URL() when empty).
  Args DeviceArgs(const std::string& url = {}) const {
    return {"--url",
            url.empty() ? URL() : url,
            "--authorization-endpoint",
            server_.DeviceAuthorizationURL(),
            "--token-endpoint",
            server_.TokenURL(),
            "--client-id",
            "kv",
            "--scopes",
            "read,write"};
  }
  // config review with the device-flow settings, as JSON or as text.
  Args DeviceReview(bool json = false, const std::string& url = {}) const {
    Args args = json ? Args{"--json", "config", "review"} : Args{"config", "review"};
    const Args settings = DeviceArgs(url);
    args.insert(args.end(), settings.begin(), settings.end());
    return args;
  }
  std::string SessionFile() const {
    kv::client::DeviceFlowAliasConfiguration settings{
        server_.DeviceAuthorizationURL(), server_.TokenURL(), "kv", {{"read", "write"}}};
    return ConfigDir() + "/sessions/" + settings.Hash().value();
  }
};

TEST_F(KvDeviceFlow, FirstRunAuthorizesAndStoresTheSessionSecondRunReusesIt) {
  // Shell syntax in the address must reach the browser opener as text.
  const std::string uri = URL() + "/device?a=1;touch " + dir_.path() + "/pwned1&b=$(touch " + dir_.path() +
                          "/pwned2)`touch " + dir_.path() + "/pwned3`";
  kvtest::DeviceFlowSettings flow;
  flow.verification_uri = uri;
  flow.answers = kvtest::ApproveAfter(2);
  server_.SetDeviceFlow(flow);

  const auto before = std::chrono::system_clock::now();
  ProcessResult first = Run(DeviceReview());
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "Open " + uri + " in a browser and type WDJB-MJHT\n" + Review(URL(), "device-user", true, true));
  EXPECT_EQ(first.err,
            "level=info msg=\"Connecting with device flow...\"\n"
            "level=info msg=\"Connected with user device-user\"\n");
  EXPECT_EQ(server_.JournalFor(SimServer::kTokenPath).size(), 3u);
  const auto me = server_.JournalFor(SimServer::kUsersMePath);
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0].Header("Authorization"), "Bearer sim-device-access-token");
  EXPECT_EQ(me[0].Header("Refresh-Token"), "sim-device-refresh-token");

  EXPECT_EQ(BrowserArguments(), (std::vector<std::string>{"1", uri}));
  for (const char* name : {"pwned1", "pwned2", "pwned3"}) EXPECT_FALSE(fs::exists(dir_.path() + "/" + name)) << name;

  const std::string text = Read(SessionFile());
  EXPECT_EQ(Mode(SessionFile()), 0600u);
  EXPECT_EQ(Mode(ConfigDir() + "/sessions"), 0700u);
  auto session = kv::client::DecodeStoredSession(text);
  ASSERT_TRUE(session) << text;
  EXPECT_EQ(session->access_token, "sim-device-access-token");
  EXPECT_EQ(session->refresh_token, "sim-device-refresh-token");
  EXPECT_FALSE(kv::client::IsExpired(*session, before + std::chrono::hours(1)));
  EXPECT_TRUE(kv::client::IsExpired(*session, after + std::chrono::hours(1) + std::chrono::milliseconds(1)));

  // Within the hour: no authorisation, the same file.
  fs::remove(BrowserRecord());
  server_.ClearJournal();
  ProcessResult second = Run(DeviceReview());
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, Review(URL(), "device-user", true, true));
  EXPECT_TRUE(server_.JournalUnder("/oauth/").empty());
  EXPECT_EQ(server_.Journal().size(), 1u);
  EXPECT_EQ(Read(SessionFile()), text);
  EXPECT_EQ(Mode(SessionFile()), 0600u);

  // clear-session removes it; a second time there is nothing to remove.
  for (int i = 0; i < 2; ++i) {
    ProcessResult clear =
        Run({"--url", URL(), "--authorization-endpoint", server_.DeviceAuthorizationURL(), "--token-endpoint",
             server_.TokenURL(), "--client-id", "kv", "--scopes", "read,write", "config", "clear-session"});
    EXPECT_EQ(clear.status, 0) << clear.err;
    EXPECT_EQ(clear.out, "");
    EXPECT_EQ(clear.err, "");
    EXPECT_FALSE(fs::exists(SessionFile()));
  }
}

TEST_F(KvDeviceFlow, JsonPromptAndNoBrowser) {
  ProcessResult r =
      Run({"--json", "config", "review", "--url", URL(), "--authorization-endpoint", server_.DeviceAuthorizationURL(),
           "--token-endpoint", server_.TokenURL(), "--client-id", "kv", "--scopes", "read,write"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n \"user_code\": \"WDJB-MJHT\",\n \"verification_uri\": \"" + URL() +
                       "/device\"\n}\n"
                       "{\n  \"url\": \"" +
                       URL() +
                       "\",\n  \"username\": \"device-user\",\n  \"access_token\": \"********\",\n"
                       "  \"refresh_token\": \"********\"\n}\n");
  EXPECT_FALSE(fs::exists(BrowserRecord()));
}

TEST_F(KvDeviceFlow, RefusedAuthorizationWarnsDeletesTheSessionAndFallsBackToUserPassword) {
  // A valid session to be renewed.
  ASSERT_EQ(Run(DeviceReview(true)).status, 0);
  ASSERT_TRUE(fs::exists(SessionFile()));
  kvtest::DeviceFlowSettings flow;
  flow.answers = {kvtest::TokenAnswer::kPending, kvtest::TokenAnswer::kAccessDenied};
  server_.SetDeviceFlow(flow);
  server_.ClearJournal();

  ProcessResult r =
      Run({"--json", "config", "review", "--persist-session-renew", "--url", URL(), "--authorization-endpoint",
           server_.DeviceAuthorizationURL(), "--token-endpoint", server_.TokenURL(), "--client-id", "kv", "--scopes",
           "read,write", "--username", "alice", "--password", "pw"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string denied =
      "level=warning msg=\"Can't generate access token\" error=\"device access token request: access_denied: the "
      "user denied the request\"\n";
  EXPECT_EQ(r.err, "level=info msg=\"Connecting with device flow...\"\n" + denied +
                       "level=info msg=\"Resetting device flow session...\"\n"
                       "level=info msg=\"Connecting with device flow...\"\n" +
                       denied +
                       "level=info msg=\"Connecting with user/password...\"\n"
                       "level=info msg=\"Connected with user alice\"\n");
  EXPECT_FALSE(fs::exists(SessionFile()));
  // The user was asked twice; the summary follows.
  const std::string prompt = "{\n \"user_code\": \"WDJB-MJHT\"";
  EXPECT_EQ(r.out.find(prompt), 0u);
  EXPECT_NE(r.out.find(prompt, 1), std::string::npos);
  EXPECT_EQ(server_.JournalFor(SimServer::kDeviceAuthorizationPath).size(), 2u);
}

TEST_F(KvDeviceFlow, SessionOptionsWrittenBeforeTheConfigCommandAreUsed) {
  // Written before config: --persist-session=false authorises and stores nothing.
  Args off{"--json", "--persist-session=false", "config", "review"};
  const Args settings = DeviceArgs();
  off.insert(off.end(), settings.begin(), settings.end());
  ProcessResult r = Run(off);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server_.JournalFor(SimServer::kDeviceAuthorizationPath).size(), 1u);
  EXPECT_FALSE(fs::exists(SessionFile()));

  // --persist-session-renew asks for a new authorisation instead of reusing
  // the stored session.
  ASSERT_EQ(Run(DeviceReview(true)).status, 0);
  ASSERT_TRUE(fs::exists(SessionFile()));
  server_.ClearJournal();
  Args renew{"--json", "--persist-session-renew", "config", "review"};
  renew.insert(renew.end(), settings.begin(), settings.end());
  ProcessResult renewed = Run(renew);
  ASSERT_EQ(renewed.status, 0) << renewed.err;
  EXPECT_EQ(server_.JournalFor(SimServer::kDeviceAuthorizationPath).size(), 1u);
}

// An address where nothing answers: a loopback port bound and not
// listening refuses every connection, for as long as it is held.
class DeadAddress {
 public:
  DeadAddress() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot bind a loopback port";
    }
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~DeadAddress() {
    if (fd_ >= 0) close(fd_);
  }
  DeadAddress(const DeadAddress&) = delete;
  DeadAddress& operator=(const DeadAddress&) = delete;
  const std::string& url() const { return url_; }

 private:
  int fd_;
  std::string url_;
};

// A stored session the server refuses is replaced by a new authorisation; one
// whose test got no answer, or an answer that refuses nothing, stays for the
// next run, which uses it without asking the user.
TEST_F(KvDeviceFlow, StoredSessionIsReplacedOnlyWhenTheServerRefusesIt) {
  enum class Server { kRefuses, kDown, kFails };
  const struct Case {
    const char* name;
    Server server;
  } cases[] = {{"401", Server::kRefuses}, {"no connection", Server::kDown}, {"503", Server::kFails}};
  const DeadAddress dead;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = c.server == Server::kRefuses ? "revoked" : "kept-token";
    if (c.server != Server::kRefuses) server_.AddToken(token, "device-user");
    kv::client::StoredSession stored{
        kv::client::LocalDateTime(std::chrono::system_clock::now() + std::chrono::minutes(30)), token, ""};
    fs::remove_all(ConfigDir());
    fs::create_directories(ConfigDir() + "/sessions");
    dir_.Write(SessionFile(), kv::client::EncodeStoredSession(stored).value());
    const std::string before = Read(SessionFile());
    if (c.server == Server::kFails) {
      server_.FailNext("GET", std::string(SimServer::kUsersMePath), 503, R"({"error":"down for maintenance"})");
    }
    server_.ClearJournal();

    ProcessResult r = Run(DeviceReview(true, c.server == Server::kDown ? dead.url() : ""));
    if (c.server == Server::kRefuses) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err,
                "level=info msg=\"Connecting with device flow...\"\n"
                "level=warning msg=\"Can't contact server: Invalid access token.\"\n"
                "level=info msg=\"Resetting device flow session...\"\n"
                "level=info msg=\"Connecting with device flow...\"\n"
                "level=info msg=\"Connected with user device-user\"\n");
      auto session = kv::client::DecodeStoredSession(Read(SessionFile()));
      ASSERT_TRUE(session);
      EXPECT_EQ(session->access_token, "sim-device-access-token");
      EXPECT_EQ(Mode(SessionFile()), 0600u);
      continue;
    }
    // No method left: the run fails, without a word of a reset and without
    // asking the user.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("level=info msg=\"Connecting with device flow...\"\n"
                                  "level=warning msg=\"Can't contact server: "))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(kNoMethod)) << r.err;
    EXPECT_EQ(r.err.find("Resetting"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("503 Service Unavailable") != std::string::npos, c.server == Server::kFails) << r.err;
    EXPECT_TRUE(server_.JournalUnder("/oauth/").empty());
    EXPECT_EQ(Read(SessionFile()), before);

    // The server back: the session serves the next run.
    server_.ClearJournal();
    ProcessResult next = Run(DeviceReview(true));
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err,
              "level=info msg=\"Connecting with device flow...\"\n"
              "level=info msg=\"Connected with user device-user\"\n");
    EXPECT_TRUE(server_.JournalUnder("/oauth/").empty());
    const auto me = server_.JournalFor(SimServer::kUsersMePath);
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].Header("Authorization"), "Bearer " + token);
  }
}

// The reset after the server refused a fresh token removes the session this
// run stored, never one another run stored meanwhile: with that one kept,
// the run reads it and goes on with it, asking the user no more. Alone, the
// run's own session goes and a new login replaces it.
TEST_F(KvDeviceFlow, TheResetAfterARefusedFreshTokenKeepsASessionAnotherRunStoredMeanwhile) {
  server_.AddToken("other-token", "other-user");
  const std::string others =
      kv::client::EncodeStoredSession(
          {kv::client::LocalDateTime(std::chrono::system_clock::now() + std::chrono::minutes(30)), "other-token", ""})
          .value();
  for (const bool expired_found : {false, true}) {
    for (const bool meanwhile : {false, true}) {
      SCOPED_TRACE(std::string(expired_found ? "an expired session found" : "no session found") +
                   (meanwhile ? ", another run stores its session meanwhile" : ", alone"));
      fs::remove_all(ConfigDir());
      fs::create_directories(ConfigDir() + "/sessions");
      if (expired_found) {
        dir_.Write(
            SessionFile(),
            kv::client::EncodeStoredSession(
                {kv::client::LocalDateTime(std::chrono::system_clock::now() - std::chrono::minutes(1)), "old", ""})
                .value());
      }
      // The fresh token's test is refused; as it arrives, another run
      // stores its session, as a save does: a new file renamed over the name.
      server_.FailNext("GET", std::string(SimServer::kUsersMePath), 401, R"({"error":"Invalid access token."})", [&] {
        if (!meanwhile) return;
        dir_.Write(ConfigDir() + "/sessions/other-run", others);
        fs::rename(ConfigDir() + "/sessions/other-run", SessionFile());
      });
      server_.ClearJournal();
      ProcessResult r = Run(DeviceReview(true));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find("level=info msg=\"Resetting device flow session...\"\n"), std::string::npos) << r.err;
      EXPECT_TRUE(r.err.ends_with(std::string("level=info msg=\"Connected with user ") +
                                  (meanwhile ? "other-user" : "device-user") + "\"\n"))
          << r.err;
      EXPECT_EQ(server_.JournalFor(SimServer::kDeviceAuthorizationPath).size(), meanwhile ? 1u : 2u);
      if (meanwhile) {
        EXPECT_EQ(Read(SessionFile()), others);
      } else {
        EXPECT_EQ(kv::client::DecodeStoredSession(Read(SessionFile()))->access_token, "sim-device-access-token");
      }
    }
  }
}

// A token answer without an access token is a failed authorisation: the
// warning names what is missing, and no session is left behind.
TEST_F(KvDeviceFlow, ATokenAnswerWithoutAnAccessTokenStoresNothing) {
  kvtest::DeviceFlowSettings flow;
  flow.access_token = "";
  server_.SetDeviceFlow(flow);
  // An expired session the new authorisation was to replace.
  kv::client::StoredSession expired{
      kv::client::LocalDateTime(std::chrono::system_clock::now() - std::chrono::minutes(1)), "old", ""};
  fs::create_directories(ConfigDir() + "/sessions");
  dir_.Write(SessionFile(), kv::client::EncodeStoredSession(expired).value());

  ProcessResult r = Run(DeviceReview(true));
  EXPECT_EQ(r.status, 1);
  const std::string failed =
      "level=warning msg=\"Can't generate access token\" error=\"device access token request: the answer lacks "
      "access_token\"\n";
  EXPECT_EQ(r.err, "level=info msg=\"Connecting with device flow...\"\n" + failed +
                       "level=info msg=\"Resetting device flow session...\"\n"
                       "level=info msg=\"Connecting with device flow...\"\n" +
                       failed + kNoMethod);
  EXPECT_FALSE(fs::exists(SessionFile()));
  EXPECT_TRUE(server_.JournalFor(SimServer::kUsersMePath).empty());
}

// An address no request can be sent with is refused before any method runs,
// by the transfer's own reading of it: nothing is prompted, nothing is sent
// (to the authorisation server or the server), no session is used, stored
// or removed, and the one message is the check's, the address masked.
TEST_F(KvDeviceFlow, ARefusedAddressStartsNoMethod) {
  const std::string host = URL().substr(URL().find("://") + 3);
  const std::string port = host.substr(host.rfind(':') + 1);
  const std::string bad_port = "Port number was not a decimal number between 0 and 65535";
  const struct {
    std::string url;
    std::string shown;  // as the message names it
    std::string reason;
  } cases[] = {
      // What only libcurl's parser refuses.
      {"http://[::1", "http://[::1", "Bad IPv6 address"},
      {"http://127.0.0.1:" + port + ":1", "http://127.0.0.1:" + port + ":1", bad_port},
      {"http://127.0.0.1%00:" + port, "http://127.0.0.1%00:" + port, "Bad hostname"},
      {"http://127.0.0.1%0a:" + port, "http://127.0.0.1%0a:" + port, "Bad hostname"},
      {"http://[zz]:" + port, "http://[zz]:" + port, "Bad IPv6 address"},
      {"http://[127.0.0.1]:" + port, "http://[127.0.0.1]:" + port, "Bad IPv6 address"},
      {"http://[v1.x]:" + port, "http://[v1.x]:" + port, "Bad IPv6 address"},
      {"http://127.0.0.1%2f:" + port, "http://127.0.0.1%2f:" + port, "Bad hostname"},
      {"http://127.0.0.1%3a" + port, "http://127.0.0.1%3a" + port, "Bad hostname"},
      {"http://\xC3\xBCn\xC3\xAF" "code:" + port, "http://\xC3\xBCn\xC3\xAF" "code:" + port,
       "host name libcurl cannot convert to ASCII"},
      {"http://alice:S3CRET@[::1]:" + port + ":1", "http://alice:xxxxx@[::1]:" + port + ":1", bad_port},
      {"http://h:abc", "http://h:xxxxx", bad_port},
      {"http://127.0.0.1:99999", "http://127.0.0.1:99999", bad_port},
      // What the check refuses in its own words.
      {URL() + "#frag", URL() + "#frag", "fragment \\\"#frag\\\" not allowed in a server address"},
      {host, host, "missing protocol scheme"},
      {"localhost:" + port, "localhost:" + port, "missing protocol scheme"},
      {"host.example.com:443", "host.example.com:443", "missing protocol scheme"},
      {"myserver:" + port + "/api", "myserver:" + port + "/api", "missing protocol scheme"},
      {"ftp://" + host, "ftp://" + host, "not an http or https address"},
      {"http:/" + host, "http:/" + host, "address without host"},
      // Quoted as given, a trailing '/' kept.
      {"http://", "http://", "No host part in the URL"},
      {"http:///", "http:///", "Unsupported number of slashes following scheme"},
      {"ftp://alice:S3CRET@" + host + "/", "ftp://alice:xxxxx@" + host + "/", "not an http or https address"},
      {"http://127.0.0.1:0", "http://127.0.0.1:0", "invalid port 0"},
  };
  server_.AddToken("good", "tom");
  server_.AddToken("stored-token", "device-user");
  const std::string stored = kv::client::EncodeStoredSession(
                                 {kv::client::LocalDateTime(std::chrono::system_clock::now() + std::chrono::minutes(30)),
                                  "stored-token", ""})
                                 .value();
  for (const auto& c : cases) {
    const std::string fatal = "level=fatal msg=\"Can't contact server\" error=\"parse \\\"" + c.shown +
                              "\\\": " + c.reason + "\"\n";
    // Every method: the device flow with no session and with a valid one
    // (written back on renewal), user and password, an access token,
    // anonymous.
    const struct {
      std::string name;
      Args args;
      bool session;
    } runs[] = {
        {"device flow", DeviceReview(false, c.url), false},
        {"device flow, a session stored", [&] {
           Args args = DeviceReview(false, c.url);
           args.push_back("--persist-session-renew");
           return args;
         }(),
         true},
        {"user and password", {"config", "review", "--url", c.url, "--username", "alice", "--password", "pw"}, false},
        {"access token", {"config", "review", "--url", c.url, "--access-token", "good"}, false},
        {"anonymous", {"--url", c.url, "--anonymous", "task", "list"}, false},
    };
    for (const auto& run : runs) {
      SCOPED_TRACE(c.url + ", " + run.name);
      fs::remove_all(ConfigDir());
      if (run.session) {
        fs::create_directories(ConfigDir() + "/sessions");
        dir_.Write(SessionFile(), stored);
      }
      server_.ClearJournal();
      ProcessResult r = Run(run.args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");  // no prompt
      EXPECT_EQ(r.err, fatal);
      EXPECT_TRUE(server_.JournalUnder("/oauth/").empty());
      EXPECT_TRUE(server_.Journal().empty());
      EXPECT_FALSE(fs::exists(BrowserRecord()));
      if (run.session) {
        EXPECT_EQ(Read(SessionFile()), stored);
      } else {
        EXPECT_FALSE(fs::exists(ConfigDir() + "/sessions"));
      }
    }
  }

  // An alias already stored with such an address is kept through another
  // save; using it is refused like the address given on the command line.
  const std::string ftp = "ftp://" + host;
  dir_.Write("conf/config.json",
             "{\n \"version\": 1,\n \"aliases\": {\n  \"old\": {\n   \"url\": \"" + ftp + "\"\n  }\n }\n}");
  ASSERT_EQ(Run({"config", "save", "--alias", "new", "--url", URL()}).status, 0);
  EXPECT_NE(Read("conf/config.json").find("\"url\": \"" + ftp + "\""), std::string::npos) << Read("conf/config.json");
  ProcessResult listed = Run({"--anonymous", "--alias", "old", "task", "list"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "level=fatal msg=\"Can't contact server\" error=\"parse \\\"" + ftp +
                            "\\\": not an http or https address\"\n");
  // Review without a method connects with nothing: it shows the address.
  ProcessResult review = Run({"config", "review", "--anonymous", "--alias", "old"});
  EXPECT_EQ(review.status, 0) << review.err;
  EXPECT_EQ(review.out, Review(ftp, "", false, false));
  EXPECT_TRUE(server_.Journal().empty());
}

// HTTPS with a server certificate issued by a CA made here with openssl.
class KvHttps : public KvConnection {
 protected:
  void SetUp() override {
    const std::string pki = dir_.path() + "/pki";
    dir_.Write(pki + "/server.ext",
               "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    const Args ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    Args ca{"openssl", "req", "-x509"};
    ca.insert(ca.end(), ec.begin(), ec.end());
    ca.insert(ca.end(), {"-keyout", pki + "/ca.key", "-out", pki + "/ca.pem", "-days", "2", "-subj", "/CN=kv test CA",
                         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    Args request{"openssl", "req"};
    request.insert(request.end(), ec.begin(), ec.end());
    request.insert(request.end(),
                   {"-keyout", pki + "/server.key", "-out", pki + "/server.csr", "-subj", "/CN=127.0.0.1"});
    const Args sign{"openssl",
                    "x509",
                    "-req",
                    "-in",
                    pki + "/server.csr",
                    "-CA",
                    pki + "/ca.pem",
                    "-CAkey",
                    pki + "/ca.key",
                    "-set_serial",
                    "2",
                    "-days",
                    "2",
                    "-out",
                    pki + "/server.pem",
                    "-extfile",
                    pki + "/server.ext"};
    for (const Args* command : std::vector<const Args*>{&ca, &request, &sign}) {
      ASSERT_EQ(kv::test::RunProcess(command->front(), Args(command->begin() + 1, command->end()),
                                     kv::test::CurrentEnvironment())
                    .status,
                0)
          << ::testing::PrintToString(*command);
    }
    ca_pem_ = Read(pki + "/ca.pem");

    kvtest::SimServerOptions options;
    options.tls = kvtest::TlsFiles{pki + "/server.pem", pki + "/server.key"};
    tls_server_ = std::make_unique<SimServer>(options);
    tls_server_->AddToken("tls-token", "tls-user");
    ASSERT_EQ(tls_server_->Start(), std::nullopt);
  }
  void TearDown() override {
    if (tls_server_) tls_server_->Stop();
  }

  ProcessResult Connect() {
    return Run({"config", "review", "--url", tls_server_->BaseURL(), "--access-token", "tls-token"});
  }
  void Write(const std::string& path, const std::string& text) { dir_.Write(path, text); }
  std::string CAs() const { return ConfigDir() + "/certs/CAs"; }

  std::string ca_pem_;
  std::unique_ptr<SimServer> tls_server_;
};

TEST_F(KvHttps, TrustsTheCertificatesDirectlyInsideCertsCAs) {
  ProcessResult untrusted = Connect();
  EXPECT_EQ(untrusted.status, 1);
  EXPECT_NE(untrusted.err.find("level=warning msg=\"Can't contact server: "), std::string::npos) << untrusted.err;
  EXPECT_TRUE(untrusted.err.ends_with(kNoMethod)) << untrusted.err;

  // Below a sub-folder, or beside text that is no certificate, it is not
  // trusted yet.
  Write(CAs() + "/nested/ca.pem", ca_pem_);
  Write(CAs() + "/notes.txt", "not a certificate\n");
  EXPECT_EQ(Connect().status, 1);

  // In a file directly inside, after another certificate: trusted.
  fs::create_directory(dir_.path() + "/other");
  auto other = kvtest::WriteSelfSignedCert(dir_.path() + "/other");
  ASSERT_TRUE(other);
  Write(CAs() + "/bundle.pem", Read(other->cert_file) + ca_pem_);
  ProcessResult trusted = Connect();
  ASSERT_EQ(trusted.status, 0) << trusted.err;
  EXPECT_EQ(trusted.err,
            "level=info msg=\"Connecting with access token...\"\n"
            "level=info msg=\"Connected with user tls-user\"\n");
  EXPECT_EQ(trusted.out, Review(tls_server_->BaseURL(), "tls-user", true, false));
}

// The folder's roots are for kv's server only: an authorisation server whose
// certificate comes from the same CA is not trusted, the device flow fails
// before any request reaches it.
TEST_F(KvHttps, CertsCAsDoNotApplyToTheDeviceFlowsServer) {
  Write(CAs() + "/ca.pem", ca_pem_);
  ProcessResult r =
      Run({"config", "review", "--url", tls_server_->BaseURL(), "--authorization-endpoint",
           tls_server_->DeviceAuthorizationURL(), "--token-endpoint", tls_server_->TokenURL(), "--client-id", "kv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("level=warning msg=\"Can't generate access token\" error=\"device authorization request: "),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.err.ends_with(kNoMethod)) << r.err;
  EXPECT_TRUE(tls_server_->JournalFor(SimServer::kDeviceAuthorizationPath).empty());
}

TEST_F(KvHttps, APipeBesideTheCertificateIsSkippedSilently) {
  // Opening the pipe for reading would wait for a writer that never comes.
  Write(CAs() + "/ca.pem", ca_pem_);
  ASSERT_EQ(mkfifo((CAs() + "/a-pipe").c_str(), 0600), 0);
  ProcessResult r = Connect();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "level=info msg=\"Connecting with access token...\"\n"
            "level=info msg=\"Connected with user tls-user\"\n");
}

TEST_F(KvHttps, FilesPastTheBoundOfTheFolderAreNotReadAndTheRealSetStillServes) {
  // The real set first, then links to one large file: each link was read
  // whole and kept, 50 of them took 424 MB. Past the bound of the folder
  // nothing more is read, in one warning, and the run keeps to its memory.
  Write(CAs() + "/ca.pem", ca_pem_);
  Write(dir_.path() + "/large.pem", std::string(8 << 20, '#'));
  for (int i = 10; i < 60; ++i) fs::create_symlink(dir_.path() + "/large.pem", CAs() + "/large-" + std::to_string(i));
  ProcessResult r = Connect();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "level=warning msg=\"Can't load root CAs\" error=\"the files of " + CAs() +
                       " pass 16 MiB together: large-11 and the files after it are not read\"\n"
                       "level=info msg=\"Connecting with access token...\"\n"
                       "level=info msg=\"Connected with user tls-user\"\n");
  // Under the sanitizers this run of kv peaks at about 215 MB (175 MB for a
  // small listing); reading every link took 600 MB.
  EXPECT_LT(r.max_rss_kib, 320 * 1024) << "KiB";
}

// A review that connects warns once; so does one that connects with nothing
// (anonymous), which still reads the folder, sends nothing and shows the
// address as stored.
TEST_F(KvHttps, UnlistableCAsFolderWarnsOnce) {
  Write(CAs(), "a file where the folder should be");
  const std::string warning =
      "level=warning msg=\"Can't load root CAs\" error=\"open " + CAs() + ": Not a directory\"\n";
  ProcessResult r = Run({"--url", tls_server_->BaseURL(), "--access-token", "tls-token", "config", "review"});
  EXPECT_TRUE(r.err.starts_with(warning)) << r.err;
  size_t warnings = 0;
  for (size_t at = r.err.find("Can't load root CAs"); at != std::string::npos;
       at = r.err.find("Can't load root CAs", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 1u) << r.err;

  tls_server_->ClearJournal();
  for (const std::string& url : {tls_server_->BaseURL(), std::string("https://127.0.0.1:1")}) {
    ProcessResult anonymous = Run({"config", "review", "--anonymous", "--url", url});
    EXPECT_EQ(anonymous.status, 0) << anonymous.err;
    EXPECT_EQ(anonymous.err, warning);
    EXPECT_EQ(anonymous.out, Review(url, "", false, false));
  }
  EXPECT_TRUE(tls_server_->Journal().empty());
}

}  // namespace
