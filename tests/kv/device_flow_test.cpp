// The device authorisation grant against a scripted authorisation server,
// with a fake clock: the requests, the prompt, the browser, the polling
// intervals and lifetime, and the use of stored sessions.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "sdk/core/url.h"
#include "src/client/connection/device_flow.h"
#include "src/client/connection/device_flow_init.h"
#include "src/client/connection/session_file.h"
#include "tests/fake/raw_server.h"
#include "tests/support/as_nobody.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_client.h"
#include "tests/support/shown_characters.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_seams.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

constexpr const char* kAuthURL = "https://auth.test/device/code";
constexpr const char* kTokenURL = "https://auth.test/token";

// Made by a constructor, not as an aggregate: GCC 12 at -O3 takes the
// clean-up of a half-made table of aggregate answers for a read of an unset
// text.
struct Answer {
  Answer() = default;
  Answer(int status, std::string body) : status(status), body(std::move(body)) {}
  int status = 0;
  std::string body;
};

const Answer kPending{400, R"({"error":"authorization_pending"})"};
const Answer kSlowDown{400, R"({"error":"slow_down"})"};
const Answer kGrant{200, R"({"access_token":"new-at","token_type":"Bearer","refresh_token":"new-rt","expires_in":60})"};
const Answer kDenied{400, R"({"error":"access_denied","error_description":"the user denied the request"})"};

std::string CodeAnswer(const std::string& extra = R"("interval":2,"expires_in":600)",
                       const std::string& uri = "https://auth.test/device") {
  std::string body = R"({"device_code":"dev-code","user_code":"ABCD-EFGH","verification_uri":")" + uri + R"(")";
  return body + (extra.empty() ? "" : "," + extra) + "}";
}

// An authorisation server in memory: one answer to the code request, then
// the token answers in order (the last one repeats); no token answers: the
// connection is refused.
struct AuthServer {
  AuthServer() {
    http->RespondWith([this](const sdk::HttpRequest& request) -> sdk::Expected<sdk::HttpResponse> {
      if (request.URL == kAuthURL) {
        if (on_code) on_code();
        return test::MakeResponse(code.status, "", code.body);
      }
      if (tokens.empty()) return sdk::Unexpected("connection refused");
      const Answer& answer = tokens[std::min(polls++, tokens.size() - 1)];
      return test::MakeResponse(answer.status, "", answer.body);
    });
  }
  AuthServer(const AuthServer&) = delete;
  AuthServer& operator=(const AuthServer&) = delete;

  std::vector<sdk::HttpRequest> Requests() const { return http->Requests(); }

  Answer code{200, CodeAnswer()};
  // Runs as the code request arrives: what another run does meanwhile.
  std::function<void()> on_code;
  std::vector<Answer> tokens{kGrant};
  size_t polls = 0;
  std::shared_ptr<test::FakeHttpClient> http = std::make_shared<test::FakeHttpClient>();
};

class DeviceFlow : public ::testing::Test {
 protected:
  DeviceFlowRun RunIn(bool json = false) { return RunOn(console_, json); }
  // A run whose prompt goes to `console`, against the scripted server, on
  // the current clock_, recording the browser calls.
  DeviceFlowRun RunOn(Console& console, bool json = false) {
    seams_ = std::make_unique<kv::Seams>(test::QuietSeams(console, logger_, clock_));
    seams_->make_http_client = [this](const sdk::HttpClientSettings& settings) -> std::shared_ptr<sdk::HttpClient> {
      made_.push_back(settings);
      return server_->http;
    };
    seams_->open_browser = [this](const std::string& address) { opened_.push_back(address); };
    return {.seams = *seams_, .json = json};
  }
  std::string SessionPath() const { return SessionFilePath(dir_ + "/conf", settings_).value(); }
  // The session file of the settings in `config_dir` (the run's when empty).
  SessionFile FileIn(const std::string& config_dir = {}) {
    return SessionFile::Open(config_dir.empty() ? dir_ + "/conf" : config_dir, settings_, clock_, logger_);
  }
  sdk::Status Store(const std::optional<StoredSession>& session, const std::string& config_dir = {}) {
    return FileIn(config_dir).Save(session);
  }
  // InitDeviceFlow with the session file of the run's configuration folder.
  sdk::Expected<DeviceFlowTokens> Init(const DeviceFlowRun& run) {
    SessionFile file = FileIn();
    return InitDeviceFlow(run, settings_, file);
  }
  std::string Read(const std::string& path) const { return temp_.Read(path); }

  test::TempDir temp_{"kv-device-flow"};
  const std::string dir_ = temp_.path();
  const system_clock::time_point start_ = system_clock::time_point(seconds(1'700'000'000));
  std::unique_ptr<AuthServer> server_ = std::make_unique<AuthServer>();
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>(start_);
  std::vector<std::string> opened_;
  // The settings of each HTTP client made.
  std::vector<sdk::HttpClientSettings> made_;
  TestConsole console_;
  Logger logger_{console_};
  std::unique_ptr<kv::Seams> seams_;
  DeviceFlowAliasConfiguration settings_{kAuthURL, kTokenURL, "kv", {{"read", "write"}}};
};

TEST_F(DeviceFlow, PollingWaitsTheIntervalAndFiveSecondsMoreAfterSlowDown) {
  server_->tokens = {kPending, kSlowDown, kPending, kGrant};
  auto session = GetAccessTokenFromDeviceFlow(RunIn(), settings_);
  ASSERT_TRUE(session) << session.error().Text();
  EXPECT_EQ(clock_->Sleeps(), (std::vector<milliseconds>{seconds(2), seconds(2), seconds(7), seconds(7)}));
  EXPECT_EQ(server_->polls, 4u);
  EXPECT_EQ(session->access_token, "new-at");
  EXPECT_EQ(session->refresh_token, "new-rt");
  // One hour from the grant, whatever lifetime the server gave the token.
  EXPECT_EQ(session->expires, LocalDateTime(start_ + seconds(18) + std::chrono::hours(1)));
}

TEST_F(DeviceFlow, TheAuthorizationServersClientBoundsConnectingAndSilence) {
  ASSERT_TRUE(GetAccessTokenFromDeviceFlow(RunIn(), settings_));
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(made_[0].connect_timeout, seconds(30));
  EXPECT_EQ(made_[0].stall_timeout, seconds(30));
  // Otherwise the default transport: not the connection's roots.
  EXPECT_TRUE(made_[0].extra_root_certificates_pem.empty());
}

TEST_F(DeviceFlow, TheCodesLifetimeEndsThePolling) {
  struct Case {
    std::string answer_extra;
    std::vector<Answer> tokens;
    std::vector<milliseconds> sleeps;
  };
  const std::vector<milliseconds> fifteen_minutes(15, seconds(60));
  const Case cases[] = {
      // No interval: 5 seconds.
      {R"("expires_in":12)", {kPending}, {seconds(5), seconds(5)}},
      // No lifetime: 15 minutes.
      {R"("interval":60)", {kPending}, fifteen_minutes},
      // A slow_down whose longer wait would end after the code.
      {R"("interval":4,"expires_in":10)", {kSlowDown}, {seconds(4)}},
      // An interval of 0 still waits a second between polls.
      {R"("interval":0,"expires_in":3)", {kPending}, {seconds(1), seconds(1), seconds(1)}},
      // Values the answer gets wrong count as absent.
      {R"("interval":"often","expires_in":-1)", {kPending}, std::vector<milliseconds>(180, seconds(5))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer_extra);
    server_ = std::make_unique<AuthServer>();
    server_->code = {200, CodeAnswer(c.answer_extra)};
    server_->tokens = c.tokens;
    clock_ = std::make_shared<test::FakeClock>(start_);
    auto session = GetAccessTokenFromDeviceFlow(RunIn(), settings_);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().Text(),
              "device access token request: the device code expired before the authorization was given");
    EXPECT_EQ(clock_->Sleeps(), c.sleeps);
    EXPECT_EQ(server_->polls, c.sleeps.size());
  }
}

TEST_F(DeviceFlow, SendsTheFormsOfTheGrant) {
  server_->tokens = {kPending, kGrant};
  ASSERT_TRUE(GetAccessTokenFromDeviceFlow(RunIn(), settings_));
  ASSERT_EQ(server_->Requests().size(), 3u);
  for (const auto& request : server_->Requests()) {
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Header.Get("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Header.Get("Accept"), "application/json");
  }
  EXPECT_EQ(server_->Requests()[0].URL, kAuthURL);
  EXPECT_EQ(sdk::ParseQuery(server_->Requests()[0].Body.value()),
            (sdk::QueryValues{{"client_id", {"kv"}}, {"scope", {"read write"}}}));
  for (size_t i : {1, 2}) {
    EXPECT_EQ(server_->Requests()[i].URL, kTokenURL);
    EXPECT_EQ(sdk::ParseQuery(server_->Requests()[i].Body.value()),
              (sdk::QueryValues{{"client_id", {"kv"}},
                                {"device_code", {"dev-code"}},
                                {"grant_type", {"urn:ietf:params:oauth:grant-type:device_code"}}}));
  }

  // Without scopes no scope is asked for.
  server_ = std::make_unique<AuthServer>();
  settings_.scopes.reset();
  ASSERT_TRUE(GetAccessTokenFromDeviceFlow(RunIn(), settings_));
  EXPECT_EQ(sdk::ParseQuery(server_->Requests()[0].Body.value()), (sdk::QueryValues{{"client_id", {"kv"}}}));
}

TEST_F(DeviceFlow, PromptAndBrowser) {
  struct Case {
    bool json;
    std::string uri;
    std::string out;
    bool opened;
  };
  const Case cases[] = {
      {false, "https://auth.test/device", "Open https://auth.test/device in a browser and type ABCD-EFGH\n", true},
      {false, "HTTP://auth.test/d?a=1&b=2", "Open HTTP://auth.test/d?a=1&b=2 in a browser and type ABCD-EFGH\n", true},
      {true, "https://auth.test/d?a=1&b=2",
       "{\n \"user_code\": \"ABCD-EFGH\",\n \"verification_uri\": \"https://auth.test/d?a=1\\u0026b=2\"\n}\n", false},
      // A bidirectional control is shown escaped, so the address cannot read
      // as another; the browser gets it as it is. Arabic stays.
      {false, "http://evil.example/\xE2\x80\xAEmoc.knab//:sptth",
       "Open http://evil.example/\\u202emoc.knab//:sptth in a browser and type ABCD-EFGH\n", true},
      {true, "http://evil.example/\xE2\x80\xAEmoc.knab//:sptth",
       "{\n \"user_code\": \"ABCD-EFGH\",\n \"verification_uri\": \"http://evil.example/\\u202emoc.knab//:sptth\"\n}\n",
       false},
      {false, "https://auth.test/\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
       "Open https://auth.test/\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 in a browser and type ABCD-EFGH\n", true},
      // The prompt quotes the address as every message does: its password
      // masked; the browser gets it whole.
      {false, "https://u:S3CRET@auth.test/d", "Open https://u:xxxxx@auth.test/d in a browser and type ABCD-EFGH\n",
       true},
      // Only web addresses reach the browser.
      {false, "file:///etc/passwd", "Open file:///etc/passwd in a browser and type ABCD-EFGH\n", false},
      {false, "javascript:alert(1)", "Open javascript:alert(1) in a browser and type ABCD-EFGH\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    TestConsole console;
    server_->code = {200, CodeAnswer("", c.uri)};
    opened_.clear();
    DeviceFlowRun run = RunOn(console, c.json);
    ASSERT_TRUE(GetAccessTokenFromDeviceFlow(run, settings_));
    EXPECT_EQ(console.OutText(), c.out);
    EXPECT_EQ(opened_, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{});
  }
}

TEST_F(DeviceFlow, ThePromptShowsServerTextsAsATerminalIsGivenThem) {
  for (const auto& c : test::ShownCharacterCases()) {
    SCOPED_TRACE(c.name);
    TestConsole console;
    server_->code = {200, CodeAnswer("", "https://auth.test/" + c.text)};
    DeviceFlowRun run = RunOn(console);
    ASSERT_TRUE(GetAccessTokenFromDeviceFlow(run, settings_));
    EXPECT_EQ(console.OutText(), "Open https://auth.test/" + c.shown + " in a browser and type ABCD-EFGH\n");
  }
}

TEST_F(DeviceFlow, FailuresOfTheAuthorizationServer) {
  struct Case {
    Answer code;
    std::vector<Answer> tokens;
    std::string error;
    bool prompted;
  };
  const Case cases[] = {
      {{400, R"({"error":"invalid_client","error_description":"unknown client"})"},
       {},
       "device authorization request: invalid_client: unknown client",
       false},
      {{503, "down for maintenance"}, {}, "device authorization request: 503 Service Unavailable", false},
      {{200, R"({"device_code":"d","verification_uri":"https://a"})"},
       {},
       "device authorization request: the answer lacks device_code, user_code or verification_uri",
       false},
      {{200, R"({"device_code":"d","user_code":"A\u001b]0;title\u0007","verification_uri":"https://a"})"},
       {},
       "device authorization request: the answer's user_code or verification_uri holds control characters",
       false},
      // A C1 control: CSI in UTF-8.
      {{200, R"({"device_code":"d","user_code":"ABCD","verification_uri":"https://a/\u009b2J"})"},
       {},
       "device authorization request: the answer's user_code or verification_uri holds control characters",
       false},
      {{200, CodeAnswer()},
       {kPending, kDenied},
       "device access token request: access_denied: the user denied the request",
       true},
      {{200, CodeAnswer()},
       {{400, R"({"error":"expired_token"})"}},
       "device access token request: expired_token",
       true},
      {{200, CodeAnswer()}, {{500, "<html>"}}, "device access token request: 500 Internal Server Error", true},
      // A grant without the token RFC 6749 requires grants nothing.
      {{200, CodeAnswer()},
       {{200, R"({"token_type":"bearer","refresh_token":"rt"})"}},
       "device access token request: the answer lacks access_token",
       true},
      {{200, CodeAnswer()},
       {{200, R"({"access_token":"","token_type":"bearer"})"}},
       "device access token request: the answer lacks access_token",
       true},
      {{200, CodeAnswer()}, {}, "device access token request: connection refused", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    TestConsole console;
    server_->code = c.code;
    server_->tokens = c.tokens;
    server_->polls = 0;
    opened_.clear();
    DeviceFlowRun run = RunOn(console);
    auto session = GetAccessTokenFromDeviceFlow(run, settings_);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().Text(), c.error);
    EXPECT_EQ(!console.OutText().empty(), c.prompted);
    EXPECT_EQ(opened_.size(), c.prompted ? 1u : 0u);
  }
}

TEST_F(DeviceFlow, ASuccessAnswerThatIsNoJsonObjectIsToldWithItsContentType) {
  // A login page or a proxy's page in place of the endpoint's JSON.
  const sdk::HttpResponse code = test::MakeResponse(200, "", CodeAnswer());
  const struct {
    std::vector<sdk::HttpResponse> answers;  // to the code request, then to the polls
    std::string error;
  } cases[] = {
      {{test::MakeResponse(200, "text/html", "<html><body>Sign in</body></html>")},
       "device authorization request: the answer is not a JSON object (200 OK, Content-Type text/html)"},
      {{test::MakeResponse(200, "", "[]")},
       "device authorization request: the answer is not a JSON object (200 OK, no Content-Type)"},
      {{code, test::MakeResponse(200, "text/html; charset=utf-8", "<html></html>")},
       "device access token request: the answer is not a JSON object (200 OK, Content-Type text/html; "
       "charset=utf-8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    server_ = std::make_unique<AuthServer>();
    for (const auto& answer : c.answers) server_->http->Answer(answer);
    TestConsole console;
    auto session = GetAccessTokenFromDeviceFlow(RunOn(console), settings_);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().Text(), c.error);
  }
}

// The authorisation server's answers, a few hundred bytes when real, are
// read up to 1 MiB on the wire, far below the 256 MiB of kv's own server: an
// answer past it is a failed authorisation naming that bound.
TEST_F(DeviceFlow, AnAnswerOfTheAuthorizationServerPastItsBoundFailsTheAuthorization) {
  const std::string mib(std::size_t{1} << 20, 'x');
  const std::string endless_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
  const struct {
    std::string name;
    std::string code_answer;
    std::string token_head;    // the token answer, or the head of an endless one
    std::string token_repeat;  // not empty: sent after it over and over
    std::string failed;        // the request that fails
    std::string path;          // its endpoint
  } cases[] = {
      {"a code answer one byte past it", kvtest::Answer(200, "OK", {}, mib + "y"), "", "",
       "device authorization request", "/auth"},
      {"an endless token answer", kvtest::Answer(200, "OK", {}, CodeAnswer()), endless_head, chunk,
       "device access token request", "/token"},
      {"a token answer declaring a length past it", kvtest::Answer(200, "OK", {}, CodeAnswer()),
       "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", "", "device access token request", "/token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::RawServer server;
    ASSERT_TRUE(server.Start());
    server.Enqueue(c.code_answer);
    if (c.token_repeat.empty()) {
      server.Enqueue(c.token_head);
    } else {
      server.EnqueueEndless(c.token_head, c.token_repeat);
    }
    const DeviceFlowAliasConfiguration settings{server.BaseURL() + "/auth", server.BaseURL() + "/token", "kv", {}};
    TestConsole console;
    DeviceFlowRun run = RunOn(console);
    seams_->make_http_client = [](const sdk::HttpClientSettings& http) { return sdk::NewCurlHttpClient(http); };
    auto session = GetAccessTokenFromDeviceFlow(run, settings);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().Text(),
              c.failed + ": POST \"" + server.BaseURL() + c.path + "\": the answer is larger than 1 MiB");
  }
}

// What a run with a stored session does, by the options persist-session and
// persist-session-renew.
TEST_F(DeviceFlow, StoredSessions) {
  enum class Stored { kNone, kValid, kExpired, kUnsendable };
  enum class After { kNone, kUnchanged, kNew };
  struct Case {
    const char* name;
    Stored stored;
    bool persist;
    bool renew;
    bool authorizes;
    After file;
  };
  const Case cases[] = {
      {"first run", Stored::kNone, true, false, true, After::kNew},
      {"valid session reused", Stored::kValid, true, false, false, After::kUnchanged},
      {"expired session replaced", Stored::kExpired, true, false, true, After::kNew},
      {"session whose token cannot be sent replaced", Stored::kUnsendable, true, false, true, After::kNew},
      {"renew replaces a valid session", Stored::kValid, true, true, true, After::kNew},
      {"no persistence: valid session ignored and kept", Stored::kValid, false, false, true, After::kUnchanged},
      {"no persistence: nothing written", Stored::kNone, false, false, true, After::kNone},
  };
  const StoredSession valid{LocalDateTime(start_ + std::chrono::minutes(1)), "stored-at", "stored-rt"};
  const StoredSession expired{LocalDateTime(start_ - seconds(1)), "stored-at", "stored-rt"};
  const StoredSession unsendable{LocalDateTime(start_ + std::chrono::minutes(1)), "stored-at\r\nX: 1", "stored-rt"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ + "/conf");
    if (c.stored != Stored::kNone) {
      ASSERT_EQ(Store(c.stored == Stored::kValid     ? valid
                      : c.stored == Stored::kExpired ? expired
                                                     : unsendable),
                std::nullopt);
    }
    const std::string before = Read(SessionPath());
    server_ = std::make_unique<AuthServer>();
    clock_ = std::make_shared<test::FakeClock>(start_);
    DeviceFlowRun run = RunIn();
    run.persist_session = c.persist;
    run.persist_session_renew = c.renew;
    DeviceFlowTokens tokens = Init(run).value();

    EXPECT_EQ(server_->Requests().empty(), !c.authorizes);
    EXPECT_EQ(tokens.access_token, c.authorizes ? "new-at" : "stored-at");
    EXPECT_EQ(tokens.refresh_token, c.authorizes ? "new-rt" : "stored-rt");
    switch (c.file) {
      case After::kNone:
        EXPECT_FALSE(fs::exists(SessionPath()));
        break;
      case After::kUnchanged:
        EXPECT_EQ(Read(SessionPath()), before);
        break;
      case After::kNew:
        EXPECT_EQ(DecodeStoredSession(Read(SessionPath())),
                  (StoredSession{LocalDateTime(start_ + seconds(2) + std::chrono::hours(1)), "new-at", "new-rt"}));
        EXPECT_EQ(fs::status(SessionPath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        break;
    }
  }
  EXPECT_EQ(console_.ErrText(), "");
}

TEST_F(DeviceFlow, FailedAuthorizationWarnsAndDeletesTheStoredSession) {
  const struct {
    Answer token;
    std::string error;
  } cases[] = {
      {kDenied, "device access token request: access_denied: the user denied the request"},
      {{200, R"({"token_type":"bearer"})"}, "device access token request: the answer lacks access_token"},
      // Tokens that no request could carry in its header.
      {{200, R"({"access_token":"demo\r\nX-Injected: 1","token_type":"bearer"})"},
       "device access token request: the answer's access_token holds a control character"},
      {{200, R"({"access_token":"demo\nX"})"},
       "device access token request: the answer's access_token holds a control character"},
      {{200, R"({"access_token":"demo\u0000X"})"},
       "device access token request: the answer's access_token holds a control character"},
      {{200, R"({"access_token":"at","refresh_token":"rt\r\nX-Injected: 1"})"},
       "device access token request: the answer's refresh_token holds a control character"},
      {{200, R"({"access_token":12345})"}, "device access token request: the answer's access_token is not a string"},
      // Stored as its text, it would be sent as the Refresh-Token header.
      {{200, R"({"access_token":"at","refresh_token":12345e3})"},
       "device access token request: the answer's refresh_token is not a string"},
      {{200, R"({"access_token":"at","refresh_token":true})"},
       "device access token request: the answer's refresh_token is not a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ASSERT_EQ(Store(StoredSession{LocalDateTime(start_ + std::chrono::minutes(1)), "stored-at", ""}), std::nullopt);
    server_ = std::make_unique<AuthServer>();
    server_->tokens = {c.token};
    const size_t earlier = console_.ErrText().size();
    DeviceFlowRun run = RunIn();
    run.persist_session_renew = true;
    DeviceFlowTokens tokens = Init(run).value();
    EXPECT_EQ(tokens.access_token, "");
    EXPECT_EQ(tokens.refresh_token, "");
    EXPECT_FALSE(fs::exists(SessionPath()));
    EXPECT_EQ(console_.ErrText().substr(earlier),
              "level=warning msg=\"Can't generate access token\" error=\"" + c.error + "\"\n");
  }
}

// A failed authorisation removes only the session the run found: the one
// it read (an expired one), or, renewing, the one that stood there as its
// authorisation began; none when it found none. A session another run
// stored or renewed while the user was asked stays.
TEST_F(DeviceFlow, AFailedAuthorizationRemovesOnlyTheSessionItFound) {
  enum class Found { kNone, kExpired, kRenewing };
  const struct Case {
    const char* name;
    Found found;
    Answer failure;
  } cases[] = {
      {"no session, denied", Found::kNone, kDenied},
      {"no session, code expired", Found::kNone, {400, R"({"error":"expired_token"})"}},
      {"expired session, denied", Found::kExpired, kDenied},
      {"expired session, code expired", Found::kExpired, {400, R"({"error":"expired_token"})"}},
      {"renewing, denied", Found::kRenewing, kDenied},
      {"renewing, code expired", Found::kRenewing, {400, R"({"error":"expired_token"})"}},
  };
  const StoredSession valid{LocalDateTime(start_ + std::chrono::minutes(1)), "stored-at", "stored-rt"};
  const StoredSession expired{LocalDateTime(start_ - seconds(1)), "stored-at", "stored-rt"};
  const StoredSession others{LocalDateTime(start_ + std::chrono::minutes(30)), "other-at", "other-rt"};
  for (const Case& c : cases) {
    for (const bool meanwhile : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (meanwhile ? ", another run stores its session meanwhile" : ", alone"));
      fs::remove_all(dir_ + "/conf");
      if (c.found != Found::kNone) {
        ASSERT_EQ(Store(c.found == Found::kExpired ? expired : valid), std::nullopt);
      }
      server_ = std::make_unique<AuthServer>();
      server_->tokens = {c.failure};
      if (meanwhile) server_->on_code = [&] { ASSERT_EQ(Store(others), std::nullopt); };
      DeviceFlowRun run = RunIn();
      run.persist_session_renew = c.found == Found::kRenewing;
      DeviceFlowTokens tokens = Init(run).value();
      EXPECT_EQ(tokens.access_token, "");
      if (meanwhile) {
        EXPECT_EQ(DecodeStoredSession(Read(SessionPath())), others);
      } else {
        EXPECT_FALSE(fs::exists(SessionPath()));
      }
    }
  }
}

// A session is written over a regular file or nothing: a pipe, a socket or
// a folder at its name (there, or where the user's own link leads) stays as
// it is, whether a new session is to be stored or the stored one deleted,
// and the run goes on with the tokens it got.
TEST_F(DeviceFlow, WhatIsNoFileAtTheSessionsNameIsLeftAsItIs) {
  enum class Kind { kFifo, kSocket, kFolder };
  const struct Case {
    const char* name;
    Kind kind;
    bool through_link;  // the session's name is the user's link to it
    bool granted;       // else the authorisation is denied, and the session to be deleted
  } cases[] = {
      {"pipe", Kind::kFifo, false, true},
      {"socket", Kind::kSocket, false, true},
      {"folder", Kind::kFolder, false, true},
      {"the user's link to a pipe", Kind::kFifo, true, true},
      {"pipe, authorisation denied", Kind::kFifo, false, false},
      {"the user's link to a socket, authorisation denied", Kind::kSocket, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ + "/conf");
    fs::remove_all(dir_ + "/other");
    fs::create_directories(dir_ + "/conf/sessions");
    fs::create_directories(dir_ + "/other");
    // Where the thing is: at the session's name, or where the link leads.
    const std::string thing = c.through_link ? dir_ + "/other/thing" : SessionPath();
    if (c.through_link) fs::create_symlink(thing, SessionPath());
    int socket_fd = -1;
    switch (c.kind) {
      case Kind::kFifo:
        ASSERT_EQ(mkfifo(thing.c_str(), 0600), 0);
        break;
      case Kind::kSocket: {
        socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(socket_fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(thing.size(), sizeof address.sun_path);
        thing.copy(address.sun_path, thing.size());
        ASSERT_EQ(bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        break;
      }
      case Kind::kFolder:
        fs::create_directory(thing);
        break;
    }
    server_ = std::make_unique<AuthServer>();
    if (!c.granted) server_->tokens = {kDenied};
    const size_t earlier = console_.ErrText().size();
    auto tokens = Init(RunIn());
    if (socket_fd >= 0) close(socket_fd);

    ASSERT_TRUE(tokens) << tokens.error().Text();
    EXPECT_EQ(tokens->access_token, c.granted ? "new-at" : "");
    const std::string why = c.kind == Kind::kFolder ? "is a folder" : "not a regular file";
    // A socket cannot even be opened.
    const std::string read_why = c.kind == Kind::kSocket ? std::strerror(ENXIO) : why;
    const std::string denied =
        "level=warning msg=\"Can't generate access token\" error=\"device access token request: access_denied: the "
        "user denied the request\"\n";
    EXPECT_EQ(console_.ErrText().substr(earlier), "level=warning msg=\"Can't load session\" error=\"read " + thing +
                                                      ": " + read_why + "\"\n" + (c.granted ? "" : denied) +
                                                      "level=warning msg=\"Can't persist session\" error=\"" +
                                                      (c.granted ? "write " : "remove ") + thing + ": " + why + "\"\n");
    const fs::file_status after = fs::symlink_status(thing);
    EXPECT_EQ(after.type(), c.kind == Kind::kFifo     ? fs::file_type::fifo
                            : c.kind == Kind::kSocket ? fs::file_type::socket
                                                      : fs::file_type::directory);
    EXPECT_EQ(fs::is_symlink(SessionPath()), c.through_link);
    // Nothing else was left in the folders: no temporary with the tokens.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/conf/sessions"), fs::directory_iterator()), 1);
  }
}

TEST_F(DeviceFlow, SessionThatCannotBeStoredStillGivesItsTokens) {
  temp_.Write("conf", "a file where the configuration folder should be");
  DeviceFlowTokens tokens = Init(RunIn()).value();
  EXPECT_EQ(tokens.access_token, "new-at");
  EXPECT_EQ(console_.ErrText().rfind("level=warning msg=\"Can't persist session\" error=", 0), 0u)
      << console_.ErrText();
}

TEST_F(DeviceFlow, ASessionFilePastTheBoundIsAnUnreadableSession) {
  // A sparse file of a TiB: read whole, it would end the run for want of
  // memory. The run warns, authorises anew and stores the new session.
  ASSERT_EQ(Store(StoredSession{LocalDateTime(start_ + std::chrono::minutes(1)), "stored-at", ""}), std::nullopt);
  ASSERT_EQ(truncate(SessionPath().c_str(), off_t{1} << 40), 0);
  DeviceFlowTokens tokens = Init(RunIn()).value();
  EXPECT_EQ(tokens.access_token, "new-at");
  EXPECT_EQ(console_.ErrText(),
            "level=warning msg=\"Can't load session\" error=\"read " + SessionPath() + ": the file is too large\"\n");
  EXPECT_EQ(DecodeStoredSession(Read(SessionPath()))->access_token, "new-at");
}

TEST_F(DeviceFlow, AStoredSessionOfAnotherUserIsRefusedAndNoAuthorizationIsAsked) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the flow as nobody";
  // Another user made the configuration folder and left a session of their
  // own in it: the run would work in that user's account.
  ASSERT_EQ(Store(StoredSession{LocalDateTime(start_ + std::chrono::minutes(1)), "their-at", ""}), std::nullopt);
  constexpr uid_t kOther = 4242;
  for (const std::string& made : {dir_ + "/conf", dir_ + "/conf/sessions", SessionPath()}) {
    ASSERT_EQ(chown(made.c_str(), kOther, kOther), 0);
    ASSERT_EQ(chmod(made.c_str(), made == SessionPath() ? 0644 : 0777), 0);
  }
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::string before = Read(SessionPath());
  const std::string outcome = test::RunAsNobody([&] {
    auto tokens = Init(RunIn());
    const std::string asked = server_->Requests().empty() ? "" : " (authorisation asked)";
    return (tokens ? "tokens " + tokens->access_token : tokens.error().Text()) + asked;
  });
  EXPECT_EQ(outcome, "read " + SessionPath() + ": the file belongs to another user");
  EXPECT_EQ(Read(SessionPath()), before);
}

TEST_F(DeviceFlow, RootInAUsersFolderLeavesTheSessionToThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the user's runs as nobody";
  // Root's runs with a user's configuration folder (given with -C, or the
  // user's HOME kept): the folder, the session and the lock file they make
  // or write there are the user's, whose own runs go on after each of them
  // without a warning, a new authorisation or a failure.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::string conf = dir_ + "/conf";
  fs::create_directory(conf);
  ASSERT_EQ(chown(conf.c_str(), test::kNobody, test::kNobody), 0);
  ASSERT_EQ(chmod(conf.c_str(), 0700), 0);
  const std::string sessions = conf + "/sessions";
  const std::string lock = SessionPath() + ".lock";
  // The tokens a run gave, how many requests it sent, and its warnings.
  const auto run = [&] {
    const size_t earlier = console_.ErrText().size();
    const size_t sent = server_->Requests().size();
    auto tokens = Init(RunIn());
    return (tokens ? "tokens " + tokens->access_token : tokens.error().Text()) + ", " +
           std::to_string(server_->Requests().size() - sent) + " requests\n" + console_.ErrText().substr(earlier);
  };
  // The owner and mode of what is at each of `paths`.
  const auto owners = [](std::initializer_list<std::string> paths) {
    std::string text;
    for (const std::string& path : paths) {
      struct stat info {};
      if (lstat(path.c_str(), &info) != 0) return path + " missing";
      text += std::to_string(info.st_uid) + " " + std::to_string(info.st_mode & 07777) + "\n";
    }
    return text;
  };
  const std::string users = std::to_string(test::kNobody);
  const std::string user_folder = users + " " + std::to_string(0700) + "\n";
  const std::string user_file = users + " " + std::to_string(0600) + "\n";

  // Root logs in where sessions/ does not exist, then the user goes on
  // with that session.
  EXPECT_EQ(run(), "tokens new-at, 2 requests\n");
  EXPECT_EQ(owners({sessions, SessionPath(), lock}), user_folder + user_file + user_file);
  EXPECT_EQ(test::RunAsNobody(run), "tokens new-at, 0 requests\n");

  // Root reuses the user's session and writes it back.
  struct stat before {};
  ASSERT_EQ(stat(SessionPath().c_str(), &before), 0);
  EXPECT_EQ(run(), "tokens new-at, 0 requests\n");
  struct stat written {};
  ASSERT_EQ(stat(SessionPath().c_str(), &written), 0);
  EXPECT_NE(written.st_ino, before.st_ino) << "not written back";
  EXPECT_EQ(owners({SessionPath()}), user_file);
  EXPECT_EQ(test::RunAsNobody(run), "tokens new-at, 0 requests\n");

  // Root clears where no session and no lock file are; the user's next
  // login stores its session under the lock, and clears it.
  ASSERT_TRUE(fs::remove(SessionPath()));
  ASSERT_TRUE(fs::remove(lock));
  EXPECT_EQ(FileIn().Remove(), std::nullopt);
  EXPECT_EQ(owners({lock}), user_file);
  const std::string outcome = test::RunAsNobody([&] {
    const size_t earlier = console_.ErrText().size();
    const sdk::Status stored = Store(StoredSession{LocalDateTime(start_ + std::chrono::minutes(1)), "at", "rt"});
    const sdk::Status cleared = FileIn().Remove();
    return (stored ? stored->Text() : "stored") + ", " + (cleared ? cleared->Text() : "cleared") + "\n" +
           console_.ErrText().substr(earlier);
  });
  EXPECT_EQ(outcome, "stored, cleared\n");
}

TEST_F(DeviceFlow, ASessionBehindAnotherUsersLinkIsNotReadAndItsTokensGoNowhere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
  // A configuration folder another user prepared, whose session file is a
  // link of theirs to the victim's own session: followed, it would send the
  // victim's tokens to the server that user's configuration names.
  constexpr uid_t kOther = 4242;
  const StoredSession victims{LocalDateTime(start_ + std::chrono::minutes(1)), "victim-at", "victim-rt"};
  struct Case {
    const char* name;
    bool as_root;  // the victim is root and the link nobody's; else nobody, and the link another user's
  };
  for (const Case& c : {Case{"root led by a user's link", true}, Case{"a user led by another's link", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ + "/own");
    fs::remove_all(dir_ + "/conf");
    const uid_t victim = c.as_root ? 0 : test::kNobody;
    const uid_t linker = c.as_root ? test::kNobody : kOther;
    ASSERT_EQ(Store(victims, dir_ + "/own"), std::nullopt);
    const std::string own = SessionFilePath(dir_ + "/own", settings_).value();
    for (const std::string& made : {dir_ + "/own", dir_ + "/own/sessions", own}) {
      ASSERT_EQ(chown(made.c_str(), victim, victim), 0);
    }
    for (const std::string& made : {dir_ + "/conf", dir_ + "/conf/sessions"}) {
      fs::create_directory(made);
      ASSERT_EQ(chown(made.c_str(), linker, linker), 0);
      ASSERT_EQ(chmod(made.c_str(), 0777), 0);
    }
    fs::create_symlink(own, SessionPath());
    ASSERT_EQ(lchown(SessionPath().c_str(), linker, linker), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const std::string before = Read(own);

    server_ = std::make_unique<AuthServer>();
    // What the run gave, the requests it sent and its warnings.
    const auto run = [&] {
      const size_t earlier = console_.ErrText().size();
      auto tokens = Init(RunIn());
      std::string sent;
      for (const auto& request : server_->Requests()) sent += request.URL + " " + request.Body.value_or("") + "\n";
      return (tokens ? "tokens " + tokens->access_token + " " + tokens->refresh_token : tokens.error().Text()) + "\n" +
             sent + console_.ErrText().substr(earlier);
    };
    const std::string outcome = c.as_root ? run() : test::RunAsNobody(run);
    const std::string refused = SessionPath() + ": not following a link that belongs to another user";
    // A fresh authorisation, whose tokens are the run's; the stored ones
    // reach no request.
    EXPECT_EQ(outcome.rfind("tokens new-at new-rt\n" + std::string(kAuthURL) + " ", 0), 0u) << outcome;
    EXPECT_EQ(outcome.find("victim-"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("level=warning msg=\"Can't load session\" error=\"read " + refused + "\"\n"),
              std::string::npos)
        << outcome;
    EXPECT_NE(outcome.find("level=warning msg=\"Can't persist session\" error=\"write " + refused + "\"\n"),
              std::string::npos)
        << outcome;
    EXPECT_EQ(Read(own), before);
    EXPECT_TRUE(fs::is_symlink(SessionPath()));
  }
}

}  // namespace
}  // namespace kv::client
