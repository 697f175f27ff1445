// Whole runs of kv, in process: what a user sees on each stream, the exit
// status, and what config save and config clear-session leave on disk.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>

#include "src/client/config/alias_configuration.h"
#include "src/version.h"
#include "tests/support/as_nobody.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace kv::commands {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::KvRunResult;

class KvRun : public ::testing::Test {
 protected:
  KvRun() { env_["HOME"] = dir_.path() + "/home"; }

  KvRunResult Run(const Args& args) { return test::RunKvInProcess(args, env_); }

  // config save with the configuration folder <temp>/kv.
  KvRunResult Save(Args before, Args after = {}) {
    Args args{"-C", ConfigDir()};
    args.insert(args.end(), before.begin(), before.end());
    args.insert(args.end(), {"config", "save"});
    args.insert(args.end(), after.begin(), after.end());
    return Run(args);
  }

  std::string ConfigDir() const { return dir_.path() + "/kv"; }
  std::string ConfigFile() const { return ConfigDir() + "/config.json"; }
  std::string Read(const std::string& path) const { return dir_.Read(path); }
  void Write(const std::string& path, const std::string& text) { dir_.Write(path, text); }

  test::TempDir dir_{"kv-run"};
  std::map<std::string, std::string> env_;
};

constexpr const char* kFatalPrefix = "level=fatal msg=\"Can't run KV\" error=";

TEST_F(KvRun, HelpVersionAndUnknownCommands) {
  struct Case {
    Args args;
    int status;
    std::string out_starts;  // empty: nothing on standard output
    std::string err;
  };
  const std::string no_topic = "No help topic for 'nosuch'\n";
  const Case cases[] = {
      {{}, 0, "NAME:\n   kv - Rovoda CLI\n", ""},
      {{"help"}, 0, "NAME:\n   kv - Rovoda CLI\n", ""},
      {{"task"}, 0, "NAME:\n   kv task", ""},
      {{"copy", "--help"}, 0, "NAME:\n   kv copy - create copy task\n", ""},
      {{"nosuch"}, 3, "", no_topic},
      {{"http://a:S3CRET@h"}, 3, "", "No help topic for 'http://a:xxxxx@h'\n"},
      // Every help level masks a password the same way, in JSON mode too.
      {{"help", "http://alice:S3CRET@h/"}, 3, "", "No help topic for 'http://alice:xxxxx@h/'\n"},
      {{"h", "http://alice:S3CRET@h/"}, 3, "", "No help topic for 'http://alice:xxxxx@h/'\n"},
      {{"config", "help", "http://alice:S3CRET@h/"}, 3, "", "No help topic for 'http://alice:xxxxx@h/'\n"},
      {{"task", "help", "http://alice:S3CRET@h/"}, 3, "", "No help topic for 'http://alice:xxxxx@h/'\n"},
      {{"admin", "help", "http://alice:S3CRET@h/"}, 3, "", "No help topic for 'http://alice:xxxxx@h/'\n"},
      {{"--json", "help", "http://alice:S3CRET@h/"}, 3, "", "No help topic for 'http://alice:xxxxx@h/'\n"},
      {{"--json", "task", "h", "http://alice:S3CRET@h/"}, 3, "", "No help topic for 'http://alice:xxxxx@h/'\n"},
      {{"task", "nosuch"}, 3, "", no_topic},
      {{"help", "nosuch"}, 3, "", no_topic},
      {{"--version"}, 0, "kv version " + std::string(kVersion) + "\n", ""},
      {{"-v"}, 0, "kv version " + std::string(kVersion) + "\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    KvRunResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    }
  }
}

TEST_F(KvRun, ApplicationHelpListsCommandsAndGlobalOptionsInOrder) {
  const std::string out = Run({}).out;
  size_t at = 0;
  const std::string version = "VERSION:\n   " + std::string(kVersion);
  for (const char* part : {version.c_str(),
                           "admin",
                           "config",
                           "copy, cp",
                           "move, mv",
                           "task",
                           "help, h",
                           "--json",
                           "--config value",
                           "--config-dir value, -C value",
                           "--alias value",
                           "--url value",
                           "--access-token value",
                           "--refresh-token value",
                           "--authorization-endpoint value",
                           "--token-endpoint value",
                           "--client-id value",
                           "--scopes value",
                           "--persist-session ",
                           "--persist-session-renew",
                           "--username value",
                           "--password value",
                           "--anonymous",
                           "--help, -h",
                           "--version, -v",
                           "NOTICE:"}) {
    size_t found = out.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " after position " << at << " in\n" << out;
    at = found;
  }
  EXPECT_NE(out.find("(default: \"" + dir_.path() + "/home/.config/.kv\") [$KV_CONFIG_DIR]"), std::string::npos) << out;
}

TEST_F(KvRun, GlobalOptionAfterTheCommandIsAUsageError) {
  KvRunResult r = Run({"task", "list", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("Incorrect Usage: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n\nNAME:\n   kv task list - list all tasks\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.rfind(kFatalPrefix, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// A bad value quoted on the output and in the fatal line shows an address
// without its password.
TEST_F(KvRun, ABadOptionValueIsQuotedWithoutAPassword) {
  const struct {
    Args args;
    std::string error;
    std::string fatal;  // the error as the fatal line quotes it
  } cases[] = {
      {{"--json=http://a:S3CRET@h", "task", "list"},
       "invalid boolean value \"http://a:xxxxx@h\" for flag -json: parse error",
       R"("invalid boolean value \"http://a:xxxxx@h\" for flag -json: parse error")"},
      {{"--json", "--persist-session=bob:S3CRET@h", "task", "list"},
       "invalid boolean value \"bob:xxxxx@h\" for flag -persist-session: parse error",
       R"("invalid boolean value \"bob:xxxxx@h\" for flag -persist-session: parse error")"},
      {{"--json", "--http://a:S3CRET@h", "task", "list"},
       "flag provided but not defined: -http://a:xxxxx@h",
       R"("flag provided but not defined: -http://a:xxxxx@h")"},
      {{"-=http://a:S3CRET@h", "task", "list"},
       "bad flag syntax: -=http://a:xxxxx@h",
       R"("bad flag syntax: -=http://a:xxxxx@h")"},
      // Control bytes that would set the terminal's title are shown as a
      // server's text is, as on the fatal line they are escaped.
      {{"--\x1b]0;TITLE\a", "task", "list"},
       "flag provided but not defined: -\xEF\xBF\xBD]0;TITLE\xEF\xBF\xBD",
       R"("flag provided but not defined: -\x1b]0;TITLE\a")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    KvRunResult r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Incorrect Usage: " + c.error + "\n\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, kFatalPrefix + c.fatal + "\n");
  }
}

// A value the user gave, quoted by a warning, a usage error or a failure,
// shows an address without its password, in text and JSON mode alike. The
// server's address is one nobody answers at.
TEST_F(KvRun, MessagesQuotingAValueShowNoPassword) {
  const struct {
    Args args;
    int status;
    std::string err_part;
  } cases[] = {
      {{"--anonymous", "admin", "logs", "--level", "http://alice:S3CRET@h"},
       1,
       "level=warning msg=\"Unknown log level, no entry will match; the levels are [trace debug info warn error "
       "fatal]\" "
       "value=\"http://alice:xxxxx@h\"\n"},
      {{"--anonymous", "copy", "kal://u:S3CRET@c h/x", "kal://prim/y"},
       2,
       R"(Can't parse SOURCE 'kal://u:xxxxx@c h/x': parse "kal://u:xxxxx@c h/x": invalid character " " in host name)"},
      {{"task", "list", "x", "--nosuch=http://a:S3CRET@h"},
       2,
       "Unexpected argument \"x\": kv task list takes no arguments"},
      // A token given as the user's name, before a raw '?': the
      // authorisation server's address is quoted as the refusal of a server
      // address would quote it.
      {{"--authorization-endpoint", "http://TOK?S3CRET@127.0.0.1:9/device", "--token-endpoint",
        "http://127.0.0.1:9/token", "--client-id", "kv", "task", "list"},
       1,
       "level=warning msg=\"Can't generate access token\" error=\"device authorization request: POST "
       "\\\"http://TOK?xxxxx@127.0.0.1:9/device\\\": "},
  };
  for (const Args& lead : {Args{}, Args{"--json"}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(lead) + ::testing::PrintToString(c.args));
      Args args = lead;
      args.insert(args.end(), {"-C", ConfigDir(), "--url", "http://127.0.0.1:9"});
      args.insert(args.end(), c.args.begin(), c.args.end());
      KvRunResult r = Run(args);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
      EXPECT_EQ((r.out + r.err).find("S3CRET"), std::string::npos) << r.out << r.err;
    }
  }
}

TEST_F(KvRun, AWordAfterTheArgumentsOfACommandWithoutArgumentsIsAUsageError) {
  // The server's address is one nobody answers at: a command that went on
  // would fail with status 1.
  struct Case {
    Args args;
    std::string err;
  };
  const std::string hint = "; options go before the arguments";
  const Case cases[] = {
      {{"config", "save", "x"}, "Unexpected argument \"x\": kv config save takes no arguments"},
      {{"config", "save", "http://a:S3CRET@h"},
       "Unexpected argument \"http://a:xxxxx@h\": kv config save takes no arguments"},
      {{"config", "save", "--", "--nosuch=http://a:S3CRET@h"},
       "Unexpected argument \"--nosuch=http://a:xxxxx@h\": kv config save takes no arguments; --nosuch is not an "
       "option of kv config save or of any command above it"},
      {{"config", "save", "--url", "http://h", "-", "--password=p"},
       "Unexpected argument \"-\": kv config save takes no arguments"},
      {{"config", "review", "--", "--anonymous"},
       "Unexpected argument \"--anonymous\": kv config review takes no arguments" + hint},
      {{"config", "clear-session", "all"}, "Unexpected argument \"all\": kv config clear-session takes no arguments"},
      {{"admin", "status", "x"}, "Unexpected argument \"x\": kv admin status takes no arguments"},
      {{"admin", "logs", "--level=error", "--", "-S=1h"},
       "Unexpected argument \"-S=1h\": kv admin logs takes no arguments" + hint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Args args{"-C", ConfigDir(), "--url", "http://127.0.0.1:9", "--access-token", "t"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    KvRunResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(ConfigFile()));
  }
}

TEST_F(KvRun, CompletionListsVisibleCommandsAndAliases) {
  KvRunResult r = Run({"--generate-bash-completion"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "admin\nconfig\ncopy\ncp\nmove\nmv\ntask\nhelp\nh\n");
  EXPECT_EQ(Run({"config", "--generate-bash-completion"}).out, "save\nreview\nclear-session\nhelp\nh\n");
  // Words after a command's arguments are refused when it runs, not when
  // completing.
  KvRunResult words = Run({"task", "status", "t1", "x", "--generate-bash-completion"});
  EXPECT_EQ(words.status, 0);
  EXPECT_EQ(words.err, "");
}

TEST_F(KvRun, ConfigSaveWritesTheFileAndShowsTheAliasMasked) {
  KvRunResult r = Save({}, {"--url", "http://h", "--username", "u", "--password", "p"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "default:\n"
            "  URL:                 http://h\n"
            "  Username:            u\n"
            "  Password:            ********\n"
            "\n");
  EXPECT_EQ(Read(ConfigFile()),
            "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"http://h\",\n"
            "   \"username\": \"u\",\n   \"password\": \"p\"\n  }\n }\n}");
  struct stat info {};
  stat(ConfigFile().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  stat(ConfigDir().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(KvRun, ConfigSaveTextForms) {
  struct Case {
    Args after;
    std::string out;
  };
  const Case cases[] = {
      {{}, "default:\n  URL:                 \n\n"},
      {{"--username", "u"}, "default:\n  URL:                 \n  Username:            u\n  Password:            \n\n"},
      {{"--access-token", "t", "--client-id", "c"},
       "default:\n  URL:                 \n  AccessToken:         ********\n  DeviceAuthEndpoint:  \n"
       "  DeviceTokenEndpoint: \n  DeviceClientID:      c\n  DeviceScopes:        \n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.after));
    fs::remove_all(ConfigDir());
    KvRunResult r = Save({}, c.after);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(KvRun, ConfigSaveAsJsonShowsTheFileMasked) {
  KvRunResult r = Run({"-json", "-C", ConfigDir(), "--url=http://h", "config", "save", "--password", "p"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"http://h\",\n"
            "   \"password\": \"********\"\n  }\n }\n}\n");
  EXPECT_NE(Read(ConfigFile()).find("\"password\": \"p\""), std::string::npos);

  // A byte that is not UTF-8 in a stored default option is written as
  // \ufffd, in the output and in the file alike: both are JSON.
  Write(ConfigFile(), "{\"aliases\": {\"default\": {\"url\": \"http://h\", "
                      "\"default_flags\": {\"copy\": {\"task-md\": [\"a=\xff\"]}}}}}");
  r = Run({"-json", "-C", ConfigDir(), "config", "save"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"http://h\",\n"
            "   \"default_flags\": {\n    \"copy\": {\n     \"task-md\": [\n      \"a=\\ufffd\"\n     ]\n    }\n"
            "   }\n  }\n }\n}\n");
  EXPECT_NE(Read(ConfigFile()).find("\"a=\\ufffd\""), std::string::npos);
}

TEST_F(KvRun, OptionsGivenOnThisRunOverwriteTheAlias) {
  Write(ConfigFile(), R"({"version": 1, "aliases": {"default": {"url": "file", "username": "fu", "password": "fp",
      "default_flags": {"copy": {"priority": 5.90}}}}})");
  env_["KV_PASSWORD"] = "";  // given, though empty
  env_["KV_URL"] = "from-env";
  KvRunResult r = Save({}, {"--url", "cli", "--refresh-token", "secret-refresh", "--scopes", "a+b, c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(ConfigFile()),
            "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"device_scopes\": [\n    \"a\",\n    \"b\",\n"
            "    \"c\"\n   ],\n   \"url\": \"cli\",\n   \"username\": \"fu\",\n   \"default_flags\": {\n"
            "    \"copy\": {\n     \"priority\": 5.90\n    }\n   }\n  }\n }\n}");
}

TEST_F(KvRun, AliasSelection) {
  // After save, --alias selects the alias the options change.
  ASSERT_EQ(Save({}, {"--alias", "prod", "--url", "p"}).status, 0);
  EXPECT_EQ(Read(ConfigFile()), "{\n \"version\": 1,\n \"aliases\": {\n  \"prod\": {\n   \"url\": \"p\"\n  }\n }\n}");

  // Written before config, the options change the alias as well, also one
  // the file holds.
  ASSERT_EQ(Save({"--alias", "prod", "--url", "changed", "--username", "x"}).status, 0);
  EXPECT_EQ(Read(ConfigFile()),
            "{\n \"version\": 1,\n \"aliases\": {\n  \"prod\": {\n   \"url\": \"changed\",\n"
            "   \"username\": \"x\"\n  }\n }\n}");

  // An alias the file does not hold keeps those changes and is saved.
  ASSERT_EQ(Save({"--alias", "stage", "--url", "s"}).status, 0);
  EXPECT_NE(Read(ConfigFile()).find("\"stage\": {\n   \"url\": \"s\"\n  }"), std::string::npos);

  env_["KV_ALIAS"] = "prod";
  ASSERT_EQ(Save({}, {"--username", "pu"}).status, 0);
  EXPECT_NE(Read(ConfigFile()).find("\"prod\": {\n   \"url\": \"changed\",\n   \"username\": \"pu\"\n  }"),
            std::string::npos);
}

TEST_F(KvRun, TheAliasNamedBeforeConfigIsTheOneSavedReviewedAndCleared) {
  const std::string file =
      R"({"version": 1, "aliases": {"default": {"url": "https://default", "username": "dana", "password": "dp",
      "device_client_id": "kv-default"}, "prod": {"url": "https://prod", "device_client_id": "kv-prod"}}})";
  const std::string kDefault =
      "\"default\": {\n   \"device_client_id\": \"kv-default\",\n   \"url\": \"https://default\",\n"
      "   \"username\": \"dana\",\n   \"password\": \"dp\"\n  }";

  // config save: alice's password goes to prod, default is left as it was;
  // written before config, --alias also wins over KV_ALIAS.
  for (const char* env_alias : {"", "stage"}) {
    SCOPED_TRACE(env_alias);
    Write(ConfigFile(), file);
    env_.erase("KV_ALIAS");
    if (*env_alias) env_["KV_ALIAS"] = env_alias;
    KvRunResult saved = Save({"--alias", "prod"}, {"--username", "alice", "--password", "x"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::string written = Read(ConfigFile());
    EXPECT_NE(written.find(kDefault), std::string::npos) << written;
    EXPECT_NE(written.find("\"prod\": {\n   \"device_client_id\": \"kv-prod\",\n   \"url\": \"https://prod\",\n"
                           "   \"username\": \"alice\",\n   \"password\": \"x\"\n  }"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("stage"), std::string::npos) << written;
  }
  env_.erase("KV_ALIAS");

  // The same alias on both sides is no conflict.
  Write(ConfigFile(), file);
  KvRunResult same = Save({"--alias", "prod"}, {"--alias", "prod", "--username", "alice"});
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_NE(Read(ConfigFile()).find(kDefault), std::string::npos);

  // config review connects with prod (anonymous: no server call).
  KvRunResult review = Run({"-C", ConfigDir(), "--alias", "prod", "config", "review", "--anonymous"});
  ASSERT_EQ(review.status, 0) << review.err;
  EXPECT_NE(review.out.find("https://prod"), std::string::npos) << review.out;
  EXPECT_EQ(review.out.find("https://default"), std::string::npos) << review.out;

  // config clear-session removes prod's session, not default's.
  client::DeviceFlowAliasConfiguration prod{.client_id = "kv-prod"};
  client::DeviceFlowAliasConfiguration other{.client_id = "kv-default"};
  const std::string prod_session = ConfigDir() + "/sessions/" + *prod.Hash();
  const std::string default_session = ConfigDir() + "/sessions/" + *other.Hash();
  Write(prod_session, "{}");
  Write(default_session, "{}");
  // Temporaries that runs killed while writing a session left: they hold
  // its tokens, and go with it.
  const std::string prod_leftover = ConfigDir() + "/sessions/." + *prod.Hash() + ".tmp-kv-Ab12Cd34Ef56Gh78";
  const std::string default_leftover = ConfigDir() + "/sessions/." + *other.Hash() + ".tmp-kv-Ab12Cd34Ef56Gh78";
  for (const std::string& leftover : {prod_leftover, default_leftover}) {
    Write(leftover, R"({"access_token": "a", "refresh_token": "r"})");
    timespec times[2] = {{.tv_sec = 1'700'000'000, .tv_nsec = 0}, {.tv_sec = 1'700'000'000, .tv_nsec = 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);
  }
  KvRunResult cleared = Run({"-C", ConfigDir(), "--alias", "prod", "config", "clear-session"});
  ASSERT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_FALSE(fs::exists(prod_session));
  EXPECT_FALSE(fs::exists(prod_leftover));
  EXPECT_TRUE(fs::exists(default_session));
  EXPECT_TRUE(fs::exists(default_leftover));
}

TEST_F(KvRun, ConfigSaveTakesTheLockOfTheFileALinkLeadsToAndWaitsForItABoundedTime) {
  // A/config.json is a link to B/config.json: a save through either path
  // takes the one lock B/config.json.lock. Another program keeps it: the
  // save gives up after its wait and writes nothing.
  const std::string file = dir_.Write("B/config.json", R"({"version": 1, "aliases": {"b": {"url": "http://b"}}})");
  fs::create_directories(dir_.path() + "/A");
  fs::create_symlink("../B/config.json", dir_.path() + "/A/config.json");
  const std::string lock_file = file + ".lock";
  const int other = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);

  for (const Args& place : {Args{"-C", dir_.path() + "/A"}, Args{"--config", dir_.path() + "/B/config.json"}}) {
    SCOPED_TRACE(place[0]);
    auto clock = std::make_shared<test::FakeClock>();
    Args args = place;
    args.insert(args.end(), {"config", "save", "--alias", "a", "--url", "http://a"});
    const KvRunResult r = test::RunKvInProcess(args, env_, clock);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string named = place[0] == "-C" ? dir_.path() + "/A/config.json" : file;
    EXPECT_EQ(r.err, std::string(kFatalPrefix) + "\"not saving " + named + ": another program has held its lock " +
                         lock_file + " for 10 s\"\n");
    EXPECT_GE(clock->Elapsed(), std::chrono::seconds(10));
    EXPECT_LT(clock->Elapsed(), std::chrono::seconds(11));
    EXPECT_EQ(Read(file), R"({"version": 1, "aliases": {"b": {"url": "http://b"}}})");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path() + "/B")) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"config.json", "config.json.lock"}));
  }

  // Once it lets go, the save goes through the link at once.
  close(other);
  auto clock = std::make_shared<test::FakeClock>();
  const KvRunResult r = test::RunKvInProcess(
      {"-C", dir_.path() + "/A", "config", "save", "--alias", "a", "--url", "http://a"}, env_, clock);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(clock->Elapsed(), std::chrono::milliseconds(0));
  EXPECT_TRUE(fs::is_symlink(dir_.path() + "/A/config.json"));
  EXPECT_NE(Read(file).find("\"a\": {\n   \"url\": \"http://a\""), std::string::npos) << Read(file);
  EXPECT_FALSE(fs::exists(dir_.path() + "/A/config.json.lock"));
}

TEST_F(KvRun, ALockFileWithOtherLinksIsNotUsedAndTheSaveSaysSo) {
  // The lock file is a second name of a file another program holds a lock
  // on: waiting on it would make every save fail. The save goes on without
  // it, and says so.
  const std::string readable = dir_.Write("readable", "");
  fs::create_directories(ConfigDir());
  fs::create_hard_link(readable, ConfigFile() + ".lock");
  const int other = open(readable.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  auto clock = std::make_shared<test::FakeClock>();
  const KvRunResult r =
      test::RunKvInProcess({"-C", ConfigDir(), "config", "save", "--alias", "a", "--url", "http://a"}, env_, clock);
  close(other);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "level=warning msg=\"Saving without the lock of the file\" lock=" + ConfigFile() +
                       ".lock reason=\"the lock file has other links\"\n");
  EXPECT_EQ(clock->Elapsed(), std::chrono::milliseconds(0));
  EXPECT_NE(Read(ConfigFile()).find("\"url\": \"http://a\""), std::string::npos) << Read(ConfigFile());
}

// A FIFO, a folder or a link at the name of a lock file locks nothing that
// another run would see: the change goes on without it, and says so, for
// the configuration's lock as for a session's.
TEST_F(KvRun, ALockFileThatIsNoRegularFileIsToldAndTheChangeGoesOn) {
  client::DeviceFlowAliasConfiguration device{.client_id = "kv"};
  const std::string session = ConfigDir() + "/sessions/" + *device.Hash();
  enum class Kind { kFifo, kFolder, kLink };
  const struct Case {
    const char* name;
    Kind kind;
    std::string reason;
  } cases[] = {
      {"FIFO", Kind::kFifo, "the lock file is not a regular file"},
      {"folder", Kind::kFolder, "the lock file is a folder"},
      {"link", Kind::kLink, "the lock file is a link"},
  };
  for (const Case& c : cases) {
    for (const bool of_session : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (of_session ? " at the session's lock" : " at the configuration's lock"));
      fs::remove_all(ConfigDir());
      fs::remove_all(dir_.path() + "/elsewhere");
      fs::create_directories(ConfigDir() + "/sessions");
      if (of_session) Write(session, "{}");
      const std::string lock = (of_session ? session : ConfigFile()) + ".lock";
      switch (c.kind) {
        case Kind::kFifo:
          ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
          break;
        case Kind::kFolder:
          fs::create_directory(lock);
          break;
        case Kind::kLink:
          Write(dir_.path() + "/elsewhere/lock", "");
          fs::create_symlink(dir_.path() + "/elsewhere/lock", lock);
          break;
      }
      const KvRunResult r = of_session ? Run({"-C", ConfigDir(), "--client-id", "kv", "config", "clear-session"})
                                       : Save({}, {"--url", "http://a"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, std::string("level=warning msg=\"") +
                           (of_session ? "Changing the session without the lock of its file"
                                       : "Saving without the lock of the file") +
                           "\" lock=" + lock + " reason=\"" + c.reason + "\"\n");
      if (of_session) {
        EXPECT_FALSE(fs::exists(session));
      } else {
        EXPECT_NE(Read(ConfigFile()).find("\"url\": \"http://a\""), std::string::npos) << Read(ConfigFile());
      }
    }
  }
}

TEST_F(KvRun, ALockFileThatCannotBeOpenedIsNotUsedAndTheSaveSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the saver as nobody";
  // The user's own lock file at mode 0000: saves would no longer take turns.
  // Root opens any file: the saver is another user.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  fs::create_directories(ConfigDir());
  const std::string lock = dir_.Write(ConfigFile() + ".lock", "");
  for (const std::string& made : {ConfigDir(), lock}) ASSERT_EQ(chown(made.c_str(), test::kNobody, test::kNobody), 0);
  ASSERT_EQ(chmod(lock.c_str(), 0), 0);
  const std::string outcome = test::RunAsNobody([&] {
    const KvRunResult r = Save({}, {"--url", "http://a"});
    return std::to_string(r.status) + "\n" + r.err;
  });
  EXPECT_EQ(outcome, "0\nlevel=warning msg=\"Saving without the lock of the file\" lock=" + lock +
                         " reason=\"the lock file cannot be opened: Permission denied\"\n");
  EXPECT_NE(Read(ConfigFile()).find("\"url\": \"http://a\""), std::string::npos) << Read(ConfigFile());
}

TEST_F(KvRun, RootsFirstSaveInAUsersFolderLeavesTheFileToThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the user's save as nobody";
  // Root saves with a user's configuration folder (given with -C, or the
  // user's HOME kept): what it makes there is the user's, who saves next
  // without a warning. The folder is the user's, or root makes it in the
  // user's home.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::string home = dir_.path() + "/home";
  fs::create_directory(home);
  fs::create_directory(ConfigDir());
  for (const std::string& made : {home, ConfigDir()}) {
    ASSERT_EQ(chown(made.c_str(), test::kNobody, test::kNobody), 0);
    ASSERT_EQ(chmod(made.c_str(), 0700), 0);
  }
  for (const std::string& folder : {ConfigDir(), home + "/kv"}) {
    SCOPED_TRACE(folder);
    const std::string file = folder + "/config.json";
    KvRunResult r = Run({"-C", folder, "config", "save", "--alias", "root", "--url", "http://r"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& made : {folder, file, file + ".lock"}) {
      struct stat info {};
      ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
      EXPECT_EQ(info.st_uid, test::kNobody) << made;
      EXPECT_EQ(info.st_mode & 07777, made == folder ? 0700u : 0600u) << made;
    }
    const std::string outcome = test::RunAsNobody([&] {
      r = Run({"-C", folder, "config", "save", "--alias", "user", "--url", "http://u"});
      return std::to_string(r.status) + "\n" + r.err;
    });
    EXPECT_EQ(outcome, "0\n");
    EXPECT_NE(Read(file).find("\"url\": \"http://r\""), std::string::npos) << Read(file);
    EXPECT_NE(Read(file).find("\"url\": \"http://u\""), std::string::npos) << Read(file);
  }
}

// The first line of the file at `path`, or `otherwise` when it cannot be read.
std::string ReadFirstLine(const std::string& path, const std::string& otherwise) {
  std::ifstream in(path);
  std::string line;
  return std::getline(in, line) && !line.empty() ? line : otherwise;
}

// A process of `uid` holding a read lease on `path` (a file of that user's)
// until destroyed, which lets no notice of a lease break end it: an open
// for writing by another process would wait the kernel's lease break time.
class LeaseHolder {
 public:
  LeaseHolder(const std::string& path, uid_t uid) {
    int ready[2];
    int hold[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      signal(SIGIO, SIG_IGN);
      char leased = 'n';
      if (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0) leased = 'y';
      }
      if (write(ready[1], &leased, 1) != 1) _exit(1);
      close(hold[1]);
      char byte = 0;
      while (read(hold[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    hold_ = hold[1];
    char leased = 'n';
    leased_ = pid_ > 0 && read(ready[0], &leased, 1) == 1 && leased == 'y';
    close(ready[0]);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;
  ~LeaseHolder() {
    if (hold_ >= 0) close(hold_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool leased() const { return leased_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool leased_ = false;
};

TEST_F(KvRun, ALeasedLockFileOfAnotherUserIsNotWaitedOnAndTheSaveSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a second user and the saver as nobody";
  // In a folder anyone may write, as /tmp, another user made the lock file
  // of the saver's file and holds a lease on it: opening it for writing
  // would wait the kernel's lease break time (45 s by default), far past
  // the save's 10 s bound. Whether root (which uses any user's lock file) or
  // another user saves, the save goes on at once without the lock.
  constexpr uid_t kOther = 4242;
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::string shared = dir_.path() + "/tmp";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  for (const bool as_root : {true, false}) {
    SCOPED_TRACE(as_root ? "root saves" : "nobody saves");
    const std::string file = shared + (as_root ? "/root.json" : "/nobody.json");
    const std::string lock = dir_.Write(file + ".lock", "");
    ASSERT_EQ(chown(lock.c_str(), kOther, kOther), 0);
    ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
    const LeaseHolder holder(lock, kOther);
    ASSERT_TRUE(holder.leased());
    // The save's own wait for the lock runs on the fake clock: only an open
    // that waits for the lease to break takes real time, the kernel's whole
    // break time. Half of it tells the two apart with a wide margin to a
    // slow machine (the save itself takes a fraction of a second).
    const auto lease_break = std::chrono::seconds(std::stoi(ReadFirstLine("/proc/sys/fs/lease-break-time", "45")));
    const auto save = [&] {
      const auto start = std::chrono::steady_clock::now();
      const KvRunResult r = Run({"--config", file, "config", "save", "--url", "http://a"});
      const auto took = std::chrono::steady_clock::now() - start;
      return std::to_string(r.status) + (took < lease_break / 2 ? " at once\n" : " late\n") + r.err;
    };
    EXPECT_EQ(as_root ? save() : test::RunAsNobody(save),
              "0 at once\nlevel=warning msg=\"Saving without the lock of the file\" lock=" + lock +
                  " reason=\"the lock file belongs to another user\"\n");
    EXPECT_NE(Read(file).find("\"url\": \"http://a\""), std::string::npos) << Read(file);
  }
}

TEST_F(KvRun, AnExceptionThatReachesTheTopEndsTheRunWithStatusOne) {
  // Whatever throws on the way (here the making of the HTTP client), the run
  // ends as a failure with a fatal line, never by an abort.
  const struct {
    std::function<void()> thrower;
    const char* error;  // as the fatal line writes it
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "\"out of memory\""},
      {[] { throw std::runtime_error("broken"); }, "broken"},
      // A thread's parts refused by the system: told as what ran short.
      {[] { throw std::system_error(ENOMEM, std::generic_category()); }, "\"out of memory\""},
      {[] { throw std::system_error(EAGAIN, std::generic_category()); },
       "\"the system refused a new thread (Resource temporarily unavailable): a limit on processes or memory is "
       "reached\""},
      {[] { throw 7; }, "\"unexpected failure\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const KvRunResult r = test::RunKvInProcess(
        {"-C", ConfigDir(), "--url", "http://127.0.0.1:9", "--access-token", "t", "task", "list"}, env_, nullptr, {},
        [&](const sdk::HttpClientSettings&) -> std::shared_ptr<sdk::HttpClient> {
          c.thrower();
          return nullptr;
        });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kFatalPrefix) + c.error + "\n");
  }
}

TEST_F(KvRun, TwoDifferentAliasesAroundTheConfigCommandAreAUsageError) {
  const std::string file = R"({"version": 1, "aliases": {"prod": {"url": "https://prod"}}})";
  for (const char* command : {"save", "review"}) {
    SCOPED_TRACE(command);
    Write(ConfigFile(), file);
    KvRunResult r = Run({"-C", ConfigDir(), "--alias", "prod", "config", command, "--alias", "stage", "--anonymous"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "--alias is given twice with different values: \"prod\" before \"config " + std::string(command) +
                         "\" and \"stage\" after it\n");
    EXPECT_EQ(Read(ConfigFile()), file);
  }
}

TEST_F(KvRun, ConnectionOptionsWrittenBeforeConfigAreTheCommandsOwnUnlessWrittenAfterIt) {
  // An alias the file already holds: the options used to be lost when the
  // command loaded the file again.
  const std::string file =
      R"({"version": 1, "aliases": {"default": {"url": "https://old", "username": "dana", "password": "dp",
      "access_token": "t0", "device_client_id": "c0"}}})";
  const std::string kHead = "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n";
  const std::string kTail = "\n  }\n }\n}";
  struct Case {
    Args before;
    Args after;
    std::string alias;  // the alias's keys as written
  };
  const Case cases[] = {
      {{"--url", "http://new"},
       {},
       "   \"device_client_id\": \"c0\",\n   \"url\": \"http://new\",\n   \"username\": \"dana\",\n"
       "   \"password\": \"dp\",\n   \"access_token\": \"t0\""},
      {{"--url", "http://new", "--username", "u", "--password", "p", "--access-token", "t", "--authorization-endpoint",
        "https://id/auth", "--token-endpoint", "https://id/token", "--client-id", "c", "--scopes", "a+b"},
       {},
       "   \"device_authorization_endpoint\": \"https://id/auth\",\n"
       "   \"device_token_endpoint\": \"https://id/token\",\n"
       "   \"device_client_id\": \"c\",\n   \"device_scopes\": [\n    \"a\",\n    \"b\"\n   ],\n"
       "   \"url\": \"http://new\",\n   \"username\": \"u\",\n   \"password\": \"p\",\n   \"access_token\": \"t\""},
      // Each side brings its own; the same value on both sides is no conflict.
      {{"--url", "http://new", "--password", "p"},
       {"--url", "http://new", "--username", "u"},
       "   \"device_client_id\": \"c0\",\n   \"url\": \"http://new\",\n   \"username\": \"u\",\n"
       "   \"password\": \"p\",\n   \"access_token\": \"t0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before) + " config save " + ::testing::PrintToString(c.after));
    Write(ConfigFile(), file);
    KvRunResult r = Save(c.before, c.after);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(ConfigFile()), kHead + c.alias + kTail);
  }

  // Written before config, an option wins over its environment variable,
  // as it does after the command's name.
  Write(ConfigFile(), file);
  env_["KV_URL"] = "http://env";
  ASSERT_EQ(Save({"--url", "http://new"}).status, 0);
  EXPECT_NE(Read(ConfigFile()).find("\"url\": \"http://new\""), std::string::npos);
  env_.erase("KV_URL");

  // An on/off option: anonymous before config review connects without
  // signing in.
  KvRunResult review = Run({"-C", ConfigDir(), "--anonymous", "config", "review"});
  ASSERT_EQ(review.status, 0) << review.err;
  EXPECT_NE(review.out.find("URL: http://new\n"), std::string::npos) << review.out;
}

TEST_F(KvRun, AConnectionOptionWrittenAroundTheConfigCommandWithTwoValuesIsAUsageError) {
  const std::string file = R"({"version": 1, "aliases": {"default": {"url": "https://old"}}})";
  struct Case {
    Args before;
    Args after;
    std::string option;
    std::string first;  // the values as the message shows them
    std::string second;
  };
  const Case cases[] = {
      {{"--url", "http://a"}, {"--url", "http://b"}, "url", "http://a", "http://b"},
      // An address's password is not shown either.
      {{"--url", "http://alice:S3CRETpw@h/"},
       {"--url", "http://alice:OTHERpw@h/"},
       "url",
       "http://alice:xxxxx@h/",
       "http://alice:xxxxx@h/"},
      {{"--authorization-endpoint", "http://a:S3CRET@h/auth"},
       {"--authorization-endpoint", "http://a:OTHER@h/auth"},
       "authorization-endpoint",
       "http://a:xxxxx@h/auth",
       "http://a:xxxxx@h/auth"},
      {{"--token-endpoint", "http://a:S3CRET@h/t"},
       {"--token-endpoint", "http://b:OTHER@h/t"},
       "token-endpoint",
       "http://a:xxxxx@h/t",
       "http://b:xxxxx@h/t"},
      {{"--scopes", "a"}, {"--scopes", "a,b"}, "scopes", "a", "a,b"},
      {{"--password", "p1"}, {"--password", "p2"}, "password", "********", "********"},  // secrets are not shown
      {{"--persist-session=false"}, {"--persist-session"}, "persist-session", "false", "true"},
      {{"--anonymous"}, {"--anonymous=false"}, "anonymous", "true", "false"},
  };
  // The same message in text and JSON mode.
  const Args leads[] = {{"-C", ConfigDir()}, {"-C", ConfigDir(), "--json"}};
  for (const char* command : {"save", "review"}) {
    for (const Args& lead : leads) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(lead) + " config " + command + " " + c.option);
        Write(ConfigFile(), file);
        Args args = lead;
        args.insert(args.end(), c.before.begin(), c.before.end());
        args.insert(args.end(), {"config", command});
        args.insert(args.end(), c.after.begin(), c.after.end());
        KvRunResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "--" + c.option + " is given twice with different values: \"" + c.first +
                             "\" before \"config " + command + "\" and \"" + c.second + "\" after it\n");
        EXPECT_EQ(Read(ConfigFile()), file);
      }
    }
  }
}

TEST_F(KvRun, ConfigSaveWritesTheAliasesOfTheFileAndTheOneNamedOnly) {
  // Neither the default alias nor the one of KV_ALIAS was named for this
  // save; the first load only made them in memory.
  env_["KV_ALIAS"] = "envx";
  KvRunResult r = Save({}, {"--alias", "only", "--url", "http://a"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "only:\n  URL:                 http://a\n\n");
  const std::string only = "{\n \"version\": 1,\n \"aliases\": {\n  \"only\": {\n   \"url\": \"http://a\"\n  }\n }\n}";
  EXPECT_EQ(Read(ConfigFile()), only);

  // Options written before config went to that first alias as well.
  fs::remove_all(ConfigDir());
  env_.erase("KV_ALIAS");
  KvRunResult before = Save({"--url", "http://a"}, {"--alias", "only"});
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(Read(ConfigFile()), only);

  // What the file holds stays, the default alias included.
  Write(ConfigFile(), R"({"version": 1, "aliases": {"default": {}, "other": {"url": "http://o"}}})");
  env_["KV_ALIAS"] = "envx";
  KvRunResult kept = Run({"--json", "-C", ConfigDir(), "config", "save", "--alias", "only", "--url", "http://a"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  const std::string all =
      "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"\"\n  },\n  \"only\": {\n"
      "   \"url\": \"http://a\"\n  },\n  \"other\": {\n   \"url\": \"http://o\"\n  }\n }\n}";
  EXPECT_EQ(Read(ConfigFile()), all);
  EXPECT_EQ(kept.out, all + "\n");
}

TEST_F(KvRun, ConfigSaveRefusesToOverwriteAnUnparsableFile) {
  const std::string broken = "{\"aliases\": {\"prod\": {\"url\": \"https://prod\"}";
  Write(ConfigFile(), broken);
  KvRunResult r = Save({}, {"--url", "http://h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Read(ConfigFile()), broken);
  EXPECT_EQ(r.err.rfind("level=warning msg=\"Can't parse configuration file\" error=", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(kFatalPrefix), std::string::npos) << r.err;
}

TEST_F(KvRun, AConfigurationThatIsNoRegularFileIsRefusedNotWaitedFor) {
  // A pipe at config.json used to block the run for ever, /dev/zero to read
  // until memory ran out; a sparse file of a TiB aborted the run at once,
  // and a file of /proc whose size says 0 read on for gigabytes.
  fs::create_directories(ConfigDir());
  ASSERT_EQ(mkfifo(ConfigFile().c_str(), 0600), 0);
  const std::string sparse = dir_.Write("sparse.json", "");
  ASSERT_EQ(truncate(sparse.c_str(), off_t{1} << 40), 0);
  const struct {
    Args args;
    std::string path;
    const char* reason;
  } cases[] = {
      {{"-C", ConfigDir(), "config", "clear-session"}, ConfigFile(), "not a regular file"},
      {{"--config", "/dev/zero", "config", "clear-session"}, "/dev/zero", "not a regular file"},
      {{"--config", sparse, "config", "review", "--anonymous"}, sparse, "the file is too large"},
      {{"--config", "/proc/self/pagemap", "config", "clear-session"}, "/proc/self/pagemap", "the file is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    KvRunResult r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    // Loaded for the application's options, then again for the sub-command's.
    const std::string warning =
        "level=warning msg=\"Can't load configuration file\" error=\"read " + c.path + ": " + c.reason + "\"\n";
    EXPECT_EQ(r.err, warning + warning);
  }
  // Saving would replace what could not be read: refused.
  KvRunResult save = Save({}, {"--url", "http://h"});
  EXPECT_EQ(save.status, 1);
  EXPECT_TRUE(fs::is_fifo(ConfigFile()));
}

TEST_F(KvRun, ConfigFileOptionAndEnvironment) {
  const std::string other = dir_.path() + "/other/settings.json";
  ASSERT_EQ(Run({"--config", other, "config", "save", "--url", "u"}).status, 0);
  EXPECT_NE(Read(other).find("\"url\": \"u\""), std::string::npos);
  EXPECT_FALSE(fs::exists(ConfigFile()));

  env_["KV_CONFIG_DIR"] = ConfigDir();
  ASSERT_EQ(Run({"config", "save"}).status, 0);
  EXPECT_TRUE(fs::exists(ConfigFile()));
}

TEST_F(KvRun, AnEmptyConfigurationPathIsNoPath) {
  // Glued to a file's name, an empty folder is the root folder: kv read
  // /config.json and saved there. An empty variable counts as unset; an empty
  // option is a usage error naming it. No case saves, so that a run that
  // takes the root folder again writes nothing there.
  Write(dir_.path() + "/home/.config/.kv/config.json",
        R"({"version": 1, "aliases": {"default": {"url": "http://home"}}})");
  Write(ConfigFile(), R"({"version": 1, "aliases": {"default": {"url": "http://dir"}}})");
  env_["KV_CONFIG_DIR"] = "";
  env_["KV_CONFIG"] = "";
  KvRunResult unset = Run({"config", "review", "--anonymous"});
  EXPECT_EQ(unset.status, 0);
  EXPECT_EQ(unset.err, "");
  EXPECT_NE(unset.out.find("http://home"), std::string::npos) << unset.out;

  env_["KV_CONFIG_DIR"] = ConfigDir();
  unset = Run({"config", "review", "--anonymous"});
  EXPECT_EQ(unset.status, 0);
  EXPECT_EQ(unset.err, "");
  EXPECT_NE(unset.out.find("http://dir"), std::string::npos) << unset.out;

  // The options are refused before any command runs.
  const std::string dir_empty = "--config-dir (-C) is empty: it must name a folder\n";
  const std::string file_empty = "--config is empty: it must name a file\n";
  const struct {
    Args args;
    std::string err;
  } cases[] = {
      {{"-C", "", "config", "review", "--anonymous"}, dir_empty},
      {{"--config-dir=", "config", "review", "--anonymous"}, dir_empty},
      {{"-C", "", "--config", ConfigFile(), "config", "clear-session"}, dir_empty},
      {{"-C", "", "--url", "http://127.0.0.1:9", "--access-token", "t", "task", "list"}, dir_empty},
      {{"--config", "", "config", "review", "--anonymous"}, file_empty},
      {{"--config=", "-C", ConfigDir(), "config", "review", "--anonymous"}, file_empty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    KvRunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(KvRun, ClearSession) {
  KvRunResult none = Run({"-C", ConfigDir(), "config", "clear-session"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");

  // The session of the selected alias's device-flow settings goes; another stays.
  client::DeviceFlowAliasConfiguration mine{.client_id = "kv", .scopes = std::vector<std::string>{"a", "b"}};
  client::DeviceFlowAliasConfiguration other{.client_id = "kv"};
  const std::string mine_path = ConfigDir() + "/sessions/" + *mine.Hash();
  const std::string other_path = ConfigDir() + "/sessions/" + *other.Hash();
  Write(mine_path, "{}");
  Write(other_path, "{}");
  KvRunResult r = Run({"-C", ConfigDir(), "--client-id", "kv", "--scopes", "a,b", "config", "clear-session"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(mine_path));
  EXPECT_TRUE(fs::exists(other_path));

  // A session that cannot be removed fails the run.
  fs::create_directories(mine_path + "/x");
  KvRunResult failed = Run({"-C", ConfigDir(), "--client-id", "kv", "--scopes", "a b", "config", "clear-session"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err.rfind(kFatalPrefix, 0), 0u) << failed.err;

  // Behind another user's link at sessions/, nothing is removed, and the
  // message names the removal.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  fs::remove_all(ConfigDir() + "/sessions");
  Write(dir_.path() + "/theirs/" + *mine.Hash(), "{}");
  fs::create_symlink(dir_.path() + "/theirs", ConfigDir() + "/sessions");
  ASSERT_EQ(lchown((ConfigDir() + "/sessions").c_str(), 4242, 4242), 0);
  KvRunResult refused = Run({"-C", ConfigDir(), "--client-id", "kv", "--scopes", "a,b", "config", "clear-session"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("remove " + ConfigDir() + "/sessions: not following a link that belongs to another user"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(fs::exists(dir_.path() + "/theirs/" + *mine.Hash()));
}

}  // namespace
}  // namespace kv::commands
