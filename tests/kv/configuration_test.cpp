// The configuration file of server aliases: its exact written form, the
// reading rules, loading with warnings, the safe write and session names.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "sdk/core/json_writer.h"
#include "src/client/config/configuration.h"
#include "src/client/config/configuration_json_read.h"
#include "src/client/config/configuration_json_write.h"
#include "src/client/config/configuration_load.h"
#include "src/client/config/set_globals.h"
#include "src/client/connection/session_file.h"
#include "tests/support/as_nobody.h"
#include "tests/support/child_run.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

unsigned Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Two aliases whose names sort differently by bytes than by letters, every
// field set, texts that need escaping and stored defaults as written.
Configuration FullConfiguration() {
  Configuration config;
  config.version = 1;
  AliasConfiguration& prod = config.aliases["prod"];
  prod.device = {.auth_endpoint = "https://id/auth",
                 .token_endpoint = "https://id/token",
                 .client_id = "kv",
                 .scopes = std::vector<std::string>{"openid", "a&b"}};
  prod.url = "https://prod/<x>";
  prod.username = "ann";
  prod.password = "pw";
  prod.access_token = "tok";
  prod.refresh_token = "never written";
  prod.default_flags = {{"move", R"({"R":true})"}, {"copy", R"({"priority":5.90,"task-md":["a=1"],"n":1e2})"}};
  config.aliases["Dev"].url = "http://dev";
  return config;
}

constexpr const char* kFullText = R"({
 "version": 1,
 "aliases": {
  "Dev": {
   "url": "http://dev"
  },
  "prod": {
   "device_authorization_endpoint": "https://id/auth",
   "device_token_endpoint": "https://id/token",
   "device_client_id": "kv",
   "device_scopes": [
    "openid",
    "a\u0026b"
   ],
   "url": "https://prod/\u003cx\u003e",
   "username": "ann",
   "password": "pw",
   "access_token": "tok",
   "default_flags": {
    "copy": {
     "priority": 5.90,
     "task-md": [
      "a=1"
     ],
     "n": 1e2
    },
    "move": {
     "R": true
    }
   }
  }
 }
})";

constexpr const char* kDefaultText =
    "{\n \"version\": 1,\n \"aliases\": {\n  \"default\": {\n   \"url\": \"\"\n  }\n }\n}";

// The text a save of `config` writes to a new file, or the save's error.
sdk::Expected<std::string> Saved(Configuration config) {
  TempDir dir("kv-config");
  config.path = dir.path() + "/config.json";
  if (sdk::Status error = config.Save()) return sdk::Unexpected(*error);
  return dir.Read(config.path);
}

TEST(ConfigurationJson, WritesTheFileForm) {
  auto text = Saved(FullConfiguration());
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text, kFullText);
}

// The masked form is the JSON that printing the configuration shows.
TEST(ConfigurationJson, MaskedFormHidesOnlyNonEmptySecrets) {
  Configuration config = FullConfiguration();
  config.aliases["Dev"].username = "bob";  // no password: no password key at all
  auto text = EncodeConfigurationCompact(config, SecretMasking::kOn);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("password":"********")"), std::string::npos);
  EXPECT_NE(text->find(R"("access_token":"********")"), std::string::npos);
  EXPECT_EQ(text->find("\"pw\""), std::string::npos);
  EXPECT_EQ(text->find("tok\""), std::string::npos);
  EXPECT_NE(text->find(R"("Dev":{"url":"http://dev","username":"bob"})"), std::string::npos) << *text;
}

TEST(ConfigurationJson, MaskedFormHidesThePasswordOfEveryAddress) {
  Configuration config;
  AliasConfiguration& alias = config.aliases["a"];
  alias.url = "http://bob:Pw1?Pw2@127.0.0.1:1";
  alias.device.auth_endpoint = "https://cid:Pw3#Pw4@auth.example/device";
  alias.device.token_endpoint = "https://cid:Pw5/Pw6@auth.example/token";
  alias.device.client_id = "cid";
  auto text = EncodeConfigurationCompact(config, SecretMasking::kOn);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("Pw"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("device_token_endpoint":"https://cid:xxxxx@auth.example/token")"), std::string::npos)
      << *text;
  auto file = Saved(config);
  ASSERT_TRUE(file) << file.error().Text();
  EXPECT_NE(file->find("cid:Pw5/Pw6@auth.example"), std::string::npos) << "the file keeps the address as given";
}

TEST(ConfigurationJson, EmptyDefaultConfiguration) {
  auto text = Saved(DefaultConfiguration());
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text, kDefaultText);
}

TEST(ConfigurationJson, ReadsBackWhatItWrites) {
  Configuration read = DefaultConfiguration();
  ASSERT_FALSE(DecodeConfiguration(kFullText, read));
  Configuration expected = FullConfiguration();
  expected.aliases["prod"].refresh_token.clear();
  expected.aliases["default"] = {};  // aliases only in memory stay
  EXPECT_EQ(read.aliases, expected.aliases);
  auto again = Saved(read);
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_NE(again->find(R"("priority": 5.90)"), std::string::npos) << "stored numbers are kept as written";
}

TEST(ConfigurationJson, StoredDefaultOptionsKeepTheirTextAsWritten) {
  // Escapes, number texts, nested values and member order as written; only
  // the whitespace between tokens changes, and < > & are escaped like
  // every text of the file.
  const std::string file = R"({"version": 1, "aliases": {"default": {"url": "u", "default_flags": {
    "move" : { "task-md" : [ "a=\u00e9" , "b=\/x<y>" ] , "R" : true , "R" : false } ,
    "copy":{"priority":1.50,	"n" : 1e3 , "deep": {"x": [{"q": "\"tab\t\" & \\"}, [], {}, null]},
            "e": "\uD83D\uDE00 é"},
    "other": "\u0041"}}}})";
  Configuration config = DefaultConfiguration();
  ASSERT_FALSE(DecodeConfiguration(file, config));
  const DefaultFlagsPerCommand want = {
      {"copy",
       R"({"priority":1.50,"n":1e3,"deep":{"x":[{"q":"\"tab\t\" \u0026 \\"},[],{},null]},"e":"\uD83D\uDE00 é"})"},
      {"move", R"({"task-md":["a=\u00e9","b=\/x\u003cy\u003e"],"R":true,"R":false})"},
      {"other", R"("\u0041")"},
  };
  EXPECT_EQ(config.aliases["default"].default_flags, want);

  auto written = Saved(config);
  ASSERT_TRUE(written) << written.error().Text();
  EXPECT_EQ(*written, R"({
 "version": 1,
 "aliases": {
  "default": {
   "url": "u",
   "default_flags": {
    "copy": {
     "priority": 1.50,
     "n": 1e3,
     "deep": {
      "x": [
       {
        "q": "\"tab\t\" \u0026 \\"
       },
       [],
       {},
       null
      ]
     },
     "e": "\uD83D\uDE00 é"
    },
    "move": {
     "task-md": [
      "a=\u00e9",
      "b=\/x\u003cy\u003e"
     ],
     "R": true,
     "R": false
    },
    "other": "\u0041"
   }
  }
 }
})");

  // The written file reads back to the same values and writes the same text.
  Configuration again = DefaultConfiguration();
  ASSERT_FALSE(DecodeConfiguration(*written, again));
  EXPECT_EQ(again.aliases["default"].default_flags, want);
  EXPECT_EQ(Saved(again).value_or(""), *written);
}

TEST(ConfigurationJson, StoredDefaultOptionsThatAreNotJsonFailTheWrite) {
  Configuration config = DefaultConfiguration();
  config.aliases["default"].default_flags = {{"copy", R"({"priority":)"}};
  auto text = Saved(config);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Text(), "default options of copy: json: invalid JSON text: unexpected end of JSON input");

  // Whitespace in a value set in memory is dropped: the file stays well formed.
  config.aliases["default"].default_flags = {{"move", "{ \"R\" :\ttrue }"}};
  text = Saved(config);
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_NE(text->find("\"move\": {\n     \"R\": true\n    }"), std::string::npos) << *text;
}

struct DecodeCase {
  std::string name;
  std::string text;
  bool problem;
  std::int64_t version;
  std::map<std::string, std::string> urls;  // alias -> url after reading
};

TEST(ConfigurationJson, ReadingRules) {
  // In memory before each read: "default" (url "mem") and "keep" (url "k").
  const DecodeCase cases[] = {
      {"keys in any letter case, unknown keys skipped",
       R"({"VERSION": 2, "Aliases": {"default": {"URL": "u", "Colour": "red"}}, "extra": [1]})",
       false,
       2,
       {{"default", "u"}, {"keep", "k"}}},
      {"an alias of the file replaces the one in memory",
       R"({"aliases": {"keep": {"username": "x"}}})",
       false,
       1,
       {{"default", "mem"}, {"keep", ""}}},
      {"null aliases change nothing", R"({"aliases": null})", false, 1, {{"default", "mem"}, {"keep", "k"}}},
      {"a null alias reads as an empty one",
       R"({"aliases": {"keep": null}})",
       false,
       1,
       {{"default", "mem"}, {"keep", ""}}},
      {"a later member wins",
       R"({"aliases": {"a": {"url": "1"}, "a": {"url": "2"}}})",
       false,
       1,
       {{"a", "2"}, {"default", "mem"}, {"keep", "k"}}},
      {"a version no migration knows is kept", R"({"version": 7})", false, 7, {{"default", "mem"}, {"keep", "k"}}},
      {"a member of the wrong type is skipped, the rest taken",
       R"({"version": "3", "aliases": {"n": {"url": 5, "username": "u"}, "bad": [], "ok": {"url": "o"}}})",
       true,
       1,
       {{"default", "mem"}, {"keep", "k"}, {"n", ""}, {"ok", "o"}}},
      {"a fractional version is a wrong type", R"({"version": 1.5})", true, 1, {{"default", "mem"}, {"keep", "k"}}},
      {"not JSON: nothing taken",
       R"({"version": 3, "aliases": {"default": {"url": "x"}})",
       true,
       1,
       {{"default", "mem"}, {"keep", "k"}}},
      {"empty text", "", true, 1, {{"default", "mem"}, {"keep", "k"}}},
      {"trailing garbage", R"({"version": 3} x)", true, 1, {{"default", "mem"}, {"keep", "k"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configuration config = DefaultConfiguration();
    config.aliases["default"].url = "mem";
    config.aliases["keep"].url = "k";
    sdk::Status status = DecodeConfiguration(c.text, config);
    EXPECT_EQ(status.has_value(), c.problem) << (status ? status->Text() : "");
    EXPECT_EQ(config.version, c.version);
    std::map<std::string, std::string> urls;
    for (const auto& [name, alias] : config.aliases) urls[name] = alias.url;
    EXPECT_EQ(urls, c.urls);
  }
}

TEST(ConfigurationJson, ScopeListAbsentEmptyAndNull) {
  Configuration config = DefaultConfiguration();
  ASSERT_FALSE(DecodeConfiguration(
      R"({"aliases": {"empty": {"device_scopes": []}, "none": {}, "null": {"device_scopes": null},
          "two": {"device_scopes": ["a", "b"]}}})",
      config));
  EXPECT_EQ(config.aliases["empty"].device.scopes, std::vector<std::string>{});
  EXPECT_FALSE(config.aliases["none"].device.scopes.has_value());
  EXPECT_FALSE(config.aliases["null"].device.scopes.has_value());
  EXPECT_EQ(config.aliases["two"].device.scopes, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(config.aliases["two"].IsDeviceFlow());
  EXPECT_FALSE(config.aliases["empty"].IsDeviceFlow());
}

TEST(ConfigurationJson, RefreshTokenIsNeverRead) {
  Configuration config = DefaultConfiguration();
  ASSERT_FALSE(DecodeConfiguration(R"({"aliases": {"default": {"refresh_token": "r", "RefreshToken": "r"}}})", config));
  EXPECT_EQ(config.aliases["default"].refresh_token, "");
}

class ConfigurationFiles : public ::testing::Test {
 protected:
  TestConsole console_;
  Logger logger_{console_};
  TempDir dir_;
};

TEST_F(ConfigurationFiles, MissingFileIsSilentlyNoFile) {
  Configuration config =
      LoadConfiguration(dir_.path() + "/none.json", DefaultConfiguration().aliases, std::nullopt, logger_);
  EXPECT_EQ(console_.ErrText(), "");
  EXPECT_FALSE(config.load_problem);
  EXPECT_EQ(config.aliases.size(), 1u);
  EXPECT_EQ(config.path, dir_.path() + "/none.json");
}

TEST_F(ConfigurationFiles, UnreadableAndUnparsableFilesWarn) {
  Configuration unreadable = LoadConfiguration(dir_.path(), {}, std::nullopt, logger_);  // a folder
  EXPECT_TRUE(unreadable.load_problem);
  EXPECT_EQ(console_.ErrText().rfind("level=warning msg=\"Can't load configuration file\" error=", 0), 0u)
      << console_.ErrText();

  // A pipe would block an ordinary read for ever, /dev/zero never end; a
  // sparse file of a TiB would take all memory at once, and a file of /proc
  // whose size says 0 would read on for gigabytes.
  ASSERT_EQ(mkfifo((dir_.path() + "/fifo.json").c_str(), 0600), 0);
  const std::string sparse = dir_.Write("sparse.json", "");
  ASSERT_EQ(truncate(sparse.c_str(), off_t{1} << 40), 0);
  fs::create_symlink("/proc/self/pagemap", dir_.path() + "/proc.json");
  const struct {
    std::string path;
    const char* reason;
  } refusals[] = {
      {dir_.path() + "/fifo.json", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {sparse, "the file is too large"},
      {dir_.path() + "/proc.json", "the file is too large"},
  };
  for (const auto& [path, reason] : refusals) {
    TestConsole console;
    Logger logger(console);
    Configuration refused = LoadConfiguration(path, {}, std::nullopt, logger);
    EXPECT_EQ(refused.load_problem, "read " + path + ": " + reason);
    EXPECT_EQ(console.ErrText(),
              "level=warning msg=\"Can't load configuration file\" error=\"read " + path + ": " + reason + "\"\n");
  }

  TestConsole console;
  Logger logger(console);
  dir_.Write("config.json", "{not json");
  Configuration unparsable = LoadConfiguration(dir_.path() + "/config.json", {}, std::nullopt, logger);
  EXPECT_TRUE(unparsable.load_problem);
  EXPECT_EQ(console.ErrText().rfind("level=warning msg=\"Can't parse configuration file\" error=", 0), 0u)
      << console.ErrText();
}

TEST_F(ConfigurationFiles, AliasesReadFromAnotherFileAreDroppedByTheNextLoad) {
  // Between two loads of one run the path was re-pointed: the aliases read
  // from the first file must not stand beside those of the second, where a
  // save would write them.
  dir_.Write("a.json", R"({"aliases": {"default": {"url": "https://a", "password": "a-secret"}}})");
  dir_.Write("b.json", R"({"aliases": {"bonly": {"url": "https://b"}}})");
  const std::string a = dir_.path() + "/a.json";
  const std::string b = dir_.path() + "/b.json";
  Configuration first = LoadConfiguration(a, DefaultConfiguration().aliases, std::nullopt, logger_);
  ASSERT_TRUE(first.file);
  EXPECT_EQ(first.aliases.at("default").password, "a-secret");

  // What the run holds after the first load: the file's aliases and one it
  // made in memory.
  AliasMap held = first.aliases;
  held["memory"] = {};
  struct Case {
    const char* name;
    std::string path;
    std::set<std::string> aliases;  // after the second load
  };
  const Case cases[] = {
      {"the same file again keeps what was held", a, {"default", "memory"}},
      {"another file drops it", b, {"bonly"}},
      {"no file there drops it", dir_.path() + "/none.json", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configuration second = LoadConfiguration(c.path, held, first.file, logger_);
    std::set<std::string> names;
    for (const auto& [name, alias] : second.aliases) names.insert(name);
    EXPECT_EQ(names, c.aliases);
  }
  // Aliases read from no file (the defaults of a run) are kept.
  Configuration fresh = LoadConfiguration(b, DefaultConfiguration().aliases, std::nullopt, logger_);
  EXPECT_TRUE(fresh.aliases.contains("default"));
  EXPECT_EQ(console_.ErrText(), "");
}

TEST_F(ConfigurationFiles, SaveCreatesFoldersAndFileOwnerOnly) {
  Configuration config = FullConfiguration();
  config.path = dir_.path() + "/a/b/config.json";
  ASSERT_FALSE(config.Save());
  EXPECT_EQ(dir_.Read(config.path), kFullText);
  EXPECT_EQ(Mode(config.path), 0600u);
  EXPECT_EQ(Mode(dir_.path() + "/a"), 0700u);
  EXPECT_EQ(Mode(dir_.path() + "/a/b"), 0700u);
}

TEST_F(ConfigurationFiles, SaveReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  const std::string path = dir_.path() + "/config.json";
  dir_.Write(path, std::string(10000, 'x'));
  chmod(path.c_str(), 0644);
  Configuration config = DefaultConfiguration();
  config.path = path;
  ASSERT_FALSE(config.Save());
  EXPECT_EQ(dir_.Read(path), kDefaultText);
  EXPECT_EQ(Mode(path), 0644u);  // the user's choice stays
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 1);
}

// A stored option nested deep takes many times its bytes once indented: a
// save whose indented text would pass the bound of the program's own files
// fails naming the text's whole length without making that text (the run's
// peak grows far less than the text's length), and writes nothing.
TEST_F(ConfigurationFiles, ASaveWhoseIndentedTextPassesTheBoundFailsWithoutMakingIt) {
  const std::string path = dir_.path() + "/config.json";
  dir_.Write(path, "{}");
  Configuration config = DefaultConfiguration();
  config.path = path;
  std::string deep(500, '[');
  for (int i = 0; i < 80000; ++i) deep += i ? ",0" : "0";
  deep += std::string(500, ']');
  config.aliases["default"].default_flags["task list"] = deep;
  const auto peak_kib = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  const std::optional<std::string> saved =
      kv::test::RunInChild([] { return true; },
                           [&] {
                             const long before = peak_kib();
                             const sdk::Status status = config.Save();
                             return (status ? status->Text() : "saved") + "\n" + std::to_string(peak_kib() - before);
                           });
  ASSERT_TRUE(saved);
  // The indented text's length, counted piece by piece as the save counts it.
  std::size_t size = 0;
  sdk::IndentJSON(EncodeConfigurationCompact(config, SecretMasking::kOff).value(), " ", [&](std::string_view piece) {
    size += piece.size();
    return true;
  });
  ASSERT_GT(size, std::size_t{32} << 20);
  const size_t line = saved->find('\n');
  EXPECT_EQ(saved->substr(0, line), "write " + path + ": the file would be too large, " + std::to_string(size) +
                                        " bytes; the program reads at most 8 MiB of its files");
  EXPECT_LT(std::stol(saved->substr(line + 1)), 32 * 1024) << "KiB more at the peak";
  EXPECT_EQ(dir_.Read(path), "{}");
}

TEST_F(ConfigurationFiles, SaveWritesThroughASymlink) {
  fs::create_directory(dir_.path() + "/real");
  dir_.Write("real/target.json", "{}");
  fs::create_symlink("real/target.json", dir_.path() + "/config.json");
  Configuration config = DefaultConfiguration();
  config.path = dir_.path() + "/config.json";
  ASSERT_FALSE(config.Save());
  EXPECT_TRUE(fs::is_symlink(config.path));
  EXPECT_EQ(dir_.Read("real/target.json"), kDefaultText);
}

TEST_F(ConfigurationFiles, SaveRefusesAfterAFailedLoad) {
  const std::string path = dir_.path() + "/config.json";
  const std::string broken = R"({"aliases": {"prod": {"url": "https://prod"}})";
  dir_.Write(path, broken);
  Configuration config = LoadConfiguration(path, DefaultConfiguration().aliases, std::nullopt, logger_);
  config.CurrentAlias().url = "changed";
  sdk::Status status = config.Save();
  ASSERT_TRUE(status);
  EXPECT_NE(status->Text().find(path), std::string::npos);
  EXPECT_EQ(dir_.Read(path), broken);
}

TEST_F(ConfigurationFiles, ANameEndingInASlashIsNeitherReadNorSaved) {
  // "config.json/" names a folder: not the file config.json, nor a missing
  // file a save would make.
  const std::string file = dir_.Write("config.json", R"({"aliases": {"a": {"url": "https://a"}}})");
  for (const std::string& path : {file + "/", dir_.path() + "/new.json/"}) {
    SCOPED_TRACE(path);
    TestConsole console;
    Logger logger(console);
    Configuration config = LoadConfiguration(path, DefaultConfiguration().aliases, std::nullopt, logger);
    EXPECT_EQ(config.load_problem, "read " + path + ": " + std::strerror(EISDIR));
    EXPECT_NE(console.ErrText().find("Can't load configuration file"), std::string::npos);
    EXPECT_TRUE(config.Save());
    config.load_problem.reset();  // the walk of a save refuses it too
    sdk::Status status = config.Save();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Text(), "write " + path + ": " + std::strerror(EISDIR));
    EXPECT_EQ(dir_.Read(file), R"({"aliases": {"a": {"url": "https://a"}}})");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"config.json"});
  }
}

TEST_F(ConfigurationFiles, SaveFailuresAreReported) {
  dir_.Write("file", "");
  Configuration config = DefaultConfiguration();
  config.path = dir_.path() + "/file/sub/config.json";
  EXPECT_TRUE(config.Save());
  config.path = dir_.path();  // a folder can't be replaced by a file
  EXPECT_TRUE(config.Save());
  EXPECT_TRUE(fs::is_directory(dir_.path()));
}

// Run as root in a user's folder, what a save makes there (a folder, the
// lock file, the file) goes to that user, whose runs must go on with it.
// Root that cannot give it away (here, without the right to) fails as
// before and leaves nothing it made: a folder left root's would lock the
// user out, and a lock file left root's would have every later save of the
// user's warn and go on without the lock. The same for a session.
TEST_F(ConfigurationFiles, WhatRootCannotGiveAwayDoesNotStay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, whose files in a user's folder go to that user";
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::string home = dir_.path() + "/home";
  const std::string sessions = home + "/sessions";
  fs::create_directories(sessions);
  for (const std::string& folder : {home, sessions}) ASSERT_EQ(chown(folder.c_str(), test::kNobody, test::kNobody), 0);
  const std::string outcome = test::RunAsRootWhoCannotGiveAway([&] {
    std::string out;
    test::FakeClock clock;
    Configuration config = DefaultConfiguration();
    // A missing folder, then a folder of the user's.
    for (const std::string& path : {home + "/new/config.json", home + "/config.json"}) {
      config.path = path;
      auto target = config.OpenToSave();
      if (!target) {
        out += target.error().Text() + "\n";
        continue;
      }
      auto lock = config.Lock(*target, clock, logger_);
      out += !lock ? lock.error().Text() + "\n" : lock->held() ? "held\n" : "not held\n";
      if (sdk::Status error = config.SaveTo(*target)) out += error->Text() + "\n";
    }
    auto session = SessionFile::Open(home, {}, std::make_shared<test::FakeClock>(), logger_);
    if (sdk::Status error = session.Save(StoredSession{LocalDateTime(std::chrono::system_clock::now()), "at", ""})) {
      out += error->Text() + "\n";
    }
    return out + console_.ErrText();
  });
  const std::string denied = ": Operation not permitted\n";
  EXPECT_EQ(outcome, "chown " + home + "/new" + denied + "not held\nchown " + home + "/config.json" + denied +
                         "chown " + *SessionFilePath(home, {}) + denied);
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(home)) left.insert(entry.path().string());
  EXPECT_EQ(left, std::set<std::string>{sessions});
}

TEST(CurrentAlias, CreatesTheSelectedAliasWhenMissing) {
  Configuration config = DefaultConfiguration();
  config.alias = "new";
  config.CurrentAlias().url = "u";
  EXPECT_EQ(config.aliases.at("new").url, "u");
  EXPECT_EQ(config.aliases.size(), 2u);
}

TEST(SessionName, DependsOnTheFourSettingsOnly) {
  DeviceFlowAliasConfiguration none;
  EXPECT_EQ(*none.Hash(), "2fd531f49d6c54e8ccf44148af568e14");  // session files of earlier runs keep their names

  DeviceFlowAliasConfiguration a{.auth_endpoint = "https://a/auth",
                                 .token_endpoint = "https://a/token",
                                 .client_id = "kv",
                                 .scopes = std::vector<std::string>{"openid", "x\"y"}};
  EXPECT_EQ(*a.Hash(), "7a42f4b8db37f0109aca9b5b81269afe");

  DeviceFlowAliasConfiguration empty_scopes{.scopes = std::vector<std::string>{}};
  DeviceFlowAliasConfiguration reordered = a;
  reordered.scopes = std::vector<std::string>{"x\"y", "openid"};
  DeviceFlowAliasConfiguration joined = a;  // one scope that looks like two when quoting is naive
  joined.scopes = std::vector<std::string>{"openid\", \"x\\\"y"};
  DeviceFlowAliasConfiguration shifted = a;  // the same characters in other fields
  shifted.auth_endpoint = "https://a/auth\", TokenEndpoint:\"https://a/token";
  shifted.token_endpoint = "";
  const DeviceFlowAliasConfiguration all[] = {none, a, empty_scopes, reordered, joined, shifted};
  for (size_t i = 0; i < std::size(all); ++i) {
    for (size_t j = i + 1; j < std::size(all); ++j) {
      EXPECT_NE(*all[i].Hash(), *all[j].Hash()) << all[i].CanonicalText() << " vs " << all[j].CanonicalText();
    }
  }
  EXPECT_EQ(*SessionFilePath("/c", a), "/c/sessions/7a42f4b8db37f0109aca9b5b81269afe");
}

TEST(SessionName, RemovingAMissingSessionIsNoError) {
  TempDir dir;
  TestConsole console;
  Logger logger(console);
  const auto remove = [&] {
    return SessionFile::Open(dir.path(), {}, std::make_shared<test::FakeClock>(), logger).Remove();
  };
  EXPECT_FALSE(remove());
  fs::create_directories(dir.path() + "/sessions");
  const std::string path = *SessionFilePath(dir.path(), {});
  dir.Write(path, "{}");
  EXPECT_FALSE(remove());
  EXPECT_FALSE(fs::exists(path));
}

TEST(Scopes, SplitAtPlusCommaAndBlanks) {
  EXPECT_EQ(SplitScopes("a+b, c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitScopes(" ++,, "), std::vector<std::string>{});
  EXPECT_EQ(SplitScopes("openid"), std::vector<std::string>{"openid"});
}

TEST(ConfigFolder, FromTheUsersConfigurationDirectory) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u/.config/.kv"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/xdg"}}, "/xdg/.kv"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}}, "/home/u/.config/.kv"},
      {{}, ".kv"},
  };
  for (const auto& c : cases) {
    auto env = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(GetKVPath(env), c.want);
  }
}

}  // namespace
}  // namespace kv::client
