#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "sdk/core/curl_address.h"
#include "sdk/core/http.h"
#include "sdk/core/http_proxy.h"
#include "tests/fake/raw_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_server.h"

namespace sdk::internal {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// How long a test waits for a call made on another thread before it stops
// the server (which ends the exchange) and fails: only a guard against a
// hang, far past what any call here takes on a slow, busy machine. What a
// call's own time limit did is told by its error, never by this wait.
constexpr auto kHangGuard = 60s;

// Settings that never look at the process environment.
HttpClientSettings IsolatedSettings(std::map<std::string, std::string> env = {}) {
  HttpClientSettings settings;
  settings.getenv = [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  return settings;
}

class CurlHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  HttpRequest Request(std::string method, const std::string& path, std::optional<std::string> body = std::nullopt) {
    HttpRequest req;
    req.Method = std::move(method);
    req.URL = server_.BaseURL() + path;
    req.Body = std::move(body);
    req.Ctx = Context::Background();
    return req;
  }

  std::string HostLine() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

  // Scripts the next answer (`sent`, then, when `repeated` is not empty,
  // `repeated` over and over without end) and sends req on client. Nothing,
  // with a failure recorded, when the call does not end within kHangGuard:
  // the server is stopped then, so the test cannot hang.
  std::optional<Expected<HttpResponse>> DoGuarded(HttpClient& client, const HttpRequest& req, const std::string& sent,
                                                  const std::string& repeated) {
    if (repeated.empty()) {
      server_.Enqueue(sent);
    } else {
      server_.EnqueueEndless(sent, repeated);
    }
    auto pending = std::async(std::launch::async, [&] { return client.Do(req); });
    if (pending.wait_for(kHangGuard) == std::future_status::ready) return pending.get();
    server_.Stop();
    pending.wait();
    ADD_FAILURE() << "the call did not end within " << kHangGuard.count() << " s";
    return std::nullopt;
  }

  kvtest::RawServer server_;
  std::shared_ptr<HttpClient> client_ = NewCurlHttpClient(IsolatedSettings());
};

TEST_F(CurlHttpClientTest, SendsHeadersInOrderWithDuplicatesAndNothingElse) {
  HttpRequest req = Request("GET", "/api/v2/users/me?x=1");
  req.Header.Add("Authorization", "Bearer one");
  req.Header.Add("X-Second", "2");
  req.Header.Add("authorization", "Basic two");
  req.Header.AddRaw("x-raw-name", "kept as written");
  req.Header.Add("User-Agent", "kv-test/1");
  req.Header.Add("X-Empty", "");

  auto resp = client_->Do(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  auto got = server_.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].raw,
            "GET /api/v2/users/me?x=1 HTTP/1.1\r\n"
            "Host: " +
                HostLine() +
                "\r\n"
                "Authorization: Bearer one\r\n"
                "Authorization: Basic two\r\n"
                "X-Second: 2\r\n"
                "x-raw-name: kept as written\r\n"
                "User-Agent: kv-test/1\r\n"
                "X-Empty:\r\n"
                "\r\n");
}

TEST_F(CurlHttpClientTest, BodyFramingByMethod) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    kvtest::HeaderList header;  // set on the request
    std::optional<std::string> want_length;
    Strings want_names;
  };
  const std::string big(2 << 20, 'z');  // large enough for libcurl to want "Expect: 100-continue"
  const std::string binary("a\0b\r\n", 5);
  const Case cases[] = {
      {"GET", std::nullopt, {}, std::nullopt, {"Host"}},
      {"DELETE", std::nullopt, {}, std::nullopt, {"Host"}},
      {"HEAD", std::nullopt, {}, std::nullopt, {"Host"}},
      {"OPTIONS", std::nullopt, {}, std::nullopt, {"Host"}},
      {"POST", std::nullopt, {}, "0", {"Host", "Content-Length"}},
      {"PUT", std::nullopt, {}, "0", {"Host", "Content-Length"}},
      {"PATCH", std::nullopt, {}, "0", {"Host", "Content-Length"}},
      {"POST", "", {}, "0", {"Host", "Content-Length"}},
      {"POST", R"({"a":1})", {{"Content-Type", "application/json"}}, "7", {"Host", "Content-Type", "Content-Length"}},
      {"PUT", binary, {}, "5", {"Host", "Content-Length"}},
      {"DELETE", "x", {}, "1", {"Host", "Content-Length"}},
      {"POST", big, {}, std::to_string(big.size()), {"Host", "Content-Length"}},
      // A caller asking for chunked framing gets it, and no Content-Length.
      {"POST", "chunked body", {{"Transfer-Encoding", "chunked"}}, std::nullopt, {"Host", "Transfer-Encoding"}},
      // A Content-Length set by the caller never replaces the real one.
      {"POST", "abc", {{"Content-Length", "99"}}, "3", {"Host", "Content-Length"}},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " with body of " + (c.body ? std::to_string(c.body->size()) : "none"));
    HttpRequest req = Request(c.method, "/items", c.body);
    for (const auto& [name, value] : c.header) req.Header.Add(name, value);
    auto resp = client_->Do(req);
    ASSERT_TRUE(resp) << resp.error().Text();
    ASSERT_TRUE(server_.WaitForRequests(++n));
    const auto got = server_.Requests().back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.HeaderNames(), c.want_names);
    EXPECT_EQ(got.Header("Content-Length"), c.want_length);
    EXPECT_EQ(got.body, c.body.value_or(""));
  }
}

TEST_F(CurlHttpClientTest, PathReachesTheWireAsBuilt) {
  const std::string target = "/api/v2/files/%2E%2E/a/../b/./c/%2e?path=%2F..%2F&q=a%20b&q=../x";
  auto resp = client_->Do(Request("GET", target));
  ASSERT_TRUE(resp) << resp.error().Text();
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].target, target);
}

TEST_F(CurlHttpClientTest, UnsafeRequestFailsAndSendsNothing) {
  struct Case {
    std::string method;
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {"GET", "X-Note", "a\r\nX-Injected: 1"},
      {"GET", "X-Note", "a\nb"},
      {"GET", "X-Note", "a\rb"},
      {"GET", "X-Note", std::string("a\0b", 3)},
      {"GET", "X-Note\r\nX-Injected", "1"},
      {"GET", std::string("X-\0", 3), "1"},
      {"GET", "X-A:b", "1"},
      {"GET", "X A", "1"},
      {"GET", "", "1"},
      {"GET /x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", "X-Note", "1"},
      {"", "X-Note", "1"},
  };
  for (const auto& c : cases) {
    HttpRequest req = Request(c.method, "/x");
    req.Header.AddRaw(c.name, c.value);
    auto resp = client_->Do(req);
    ASSERT_FALSE(resp) << "header " << c.name;
    EXPECT_FALSE(resp.error().IsAPIError());
    EXPECT_EQ(resp.error().Text().find_first_of("\r\n"), std::string::npos) << resp.error().Text();
  }
  ASSERT_TRUE(client_->Do(Request("GET", "/after")));
  EXPECT_EQ(server_.Connections(), 1);
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].target, "/after");
}

TEST_F(CurlHttpClientTest, StatusTextKeepsTheReasonPhraseOrFallsBackToTheStandardOne) {
  struct Case {
    std::string status_line;
    int want_code;
    std::string want_status;
    std::string want_proto;
  };
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found", 404, "404 Not Found", "HTTP/1.1"},
      {"HTTP/1.1 404 Nicht gefunden", 404, "404 Nicht gefunden", "HTTP/1.1"},
      {"HTTP/1.1 200 Fine,  thanks", 200, "200 Fine,  thanks", "HTTP/1.1"},
      {"HTTP/1.1 404 ", 404, "404 Not Found", "HTTP/1.1"},
      {"HTTP/1.1 404", 404, "404 Not Found", "HTTP/1.1"},
      {"HTTP/1.1 503  ", 503, "503 Service Unavailable", "HTTP/1.1"},
      {"HTTP/1.1 599 ", 599, "599", "HTTP/1.1"},
      {"HTTP/1.1 599 Custom", 599, "599 Custom", "HTTP/1.1"},
      {"HTTP/1.0 201 Created", 201, "201 Created", "HTTP/1.0"},
  };
  for (const auto& c : cases) {
    server_.Enqueue(c.status_line + "\r\nContent-Length: 2\r\n\r\nok");
    auto resp = client_->Do(Request("GET", "/status"));
    ASSERT_TRUE(resp) << c.status_line << ": " << resp.error().Text();
    EXPECT_EQ(resp->StatusCode, c.want_code) << c.status_line;
    EXPECT_EQ(resp->Status, c.want_status) << c.status_line;
    EXPECT_EQ(resp->Proto, c.want_proto) << c.status_line;
    EXPECT_EQ(resp->Body, "ok") << c.status_line;
  }
}

TEST_F(CurlHttpClientTest, AnswerHeadersInOrderFinalBlockOnly) {
  server_.Enqueue(
      "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
      "HTTP/1.1 200 OK\r\n"
      "x-b: 1\r\n"
      "Set-Cookie: a=1\r\n"
      "X-A:   spaced   \r\n"
      "set-cookie: b=2\r\n"
      "Content-Length: 4\r\n"
      "\r\n"
      "body");
  auto resp = client_->Do(Request("GET", "/h"));
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->Status, "200 OK");
  Strings names;
  for (const auto& field : resp->Header.Fields()) names.push_back(field.name);
  EXPECT_EQ(names, (Strings{"X-B", "Set-Cookie", "X-A", "Content-Length"}));
  EXPECT_EQ(*resp->Header.Values("Set-Cookie"), (Strings{"a=1", "b=2"}));
  EXPECT_EQ(resp->Header.Get("X-A"), "spaced");
  EXPECT_EQ(resp->Body, "body");
}

TEST_F(CurlHttpClientTest, HeadAnswerIsNotWaitedOnForABody) {
  server_.Enqueue("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
  auto pending = std::async(std::launch::async, [&] { return client_->Do(Request("HEAD", "/file")); });
  const auto status = pending.wait_for(kHangGuard);
  if (status != std::future_status::ready) server_.Stop();  // ends the exchange, so the test cannot hang
  ASSERT_EQ(status, std::future_status::ready);
  auto resp = pending.get();
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->Header.Get("Content-Length"), "1000");
  EXPECT_EQ(resp->Body, "");
}

TEST_F(CurlHttpClientTest, ChunkedAnswerIsDecoded) {
  server_.Enqueue(kvtest::ChunkedAnswer(200, "OK", {{"Content-Type", "text/plain"}}, {"hel", "lo ", "world"}));
  auto resp = client_->Do(Request("GET", "/chunked"));
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->Body, "hello world");
  EXPECT_EQ(resp->Header.Get("Transfer-Encoding"), "chunked");
}

TEST_F(CurlHttpClientTest, ConnectionClosedBeforeAFullAnswer) {
  struct Case {
    std::string name;
    std::string sent_before_close;
    bool want_ok;
  };
  const Case cases[] = {
      {"nothing", "", false},
      {"half a head", "HTTP/1.1 200 OK\r\nContent-Le", false},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false},
      {"chunked without its end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false},
      // Without a length the close itself ends the body: a full answer.
      {"body up to the close", "HTTP/1.1 200 OK\r\n\r\nuntil close", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh client each time: libcurl retries on a new connection when a
    // reused one closes without a byte.
    auto client = NewCurlHttpClient(IsolatedSettings());
    server_.EnqueueThenClose(c.sent_before_close);
    auto resp = client->Do(Request("GET", "/close"));
    EXPECT_EQ(resp.has_value(), c.want_ok) << (resp ? resp->Status : resp.error().Text());
    if (resp) {
      EXPECT_EQ(resp->Body, "until close");
    }
  }
}

TEST_F(CurlHttpClientTest, AnAnswerPastItsBoundEndsTheCallUnread) {
  constexpr size_t kBound = size_t{1} << 20;
  const std::string full(kBound, 'x');
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
  const std::string too_large = "the answer is larger than 1 MiB";
  const struct {
    std::string name;
    std::string method;
    std::string sent;      // the answer, or the head of an endless one
    std::string repeated;  // not empty: sent after it over and over, never ending
    size_t bound;
    std::string error;  // empty: the call succeeds with a body of body_size bytes
    size_t body_size;
  } cases[] = {
      {"a body of exactly the bound", "GET", kvtest::Answer(200, "OK", {}, full), "", kBound, "", kBound},
      {"chunks up to exactly the bound", "GET", kvtest::ChunkedAnswer(200, "OK", {}, {full}), "", kBound, "", kBound},
      {"chunks one byte past the bound", "GET", kvtest::ChunkedAnswer(200, "OK", {}, {full, "y"}), "", kBound,
       too_large, 0},
      {"a body up to the close one byte past the bound", "GET",
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + full + "y", "", kBound, too_large, 0},
      {"endless chunks", "GET", chunked_head, chunk, kBound, too_large, 0},
      {"an endless body up to the close", "GET", "HTTP/1.1 200 OK\r\n\r\n", std::string(0x10000, 'z'), kBound,
       too_large, 0},
      // Refused at the head: the body is never waited for.
      {"a declared length past the bound", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", "", kBound,
       too_large, 0},
      {"a declared length past any number", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       "", kBound, too_large, 0},
      {"an error answer one byte past the bound", "GET",
       kvtest::ChunkedAnswer(500, "Internal Server Error", {}, {full, "y"}), "", kBound, too_large, 0},
      {"an endless error answer", "GET", "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, kBound,
       too_large, 0},
      {"an error answer declaring a length past the bound", "GET",
       "HTTP/1.1 403 Forbidden\r\nContent-Length: 2000000\r\n\r\n", "", kBound, too_large, 0},
      // No body follows these heads, whatever length they declare.
      {"HEAD declaring a length past the bound", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n", "",
       kBound, "", 0},
      {"304 declaring a length past the bound", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 2000000\r\n\r\n",
       "", kBound, "", 0},
      {"a bound of no whole MiB", "GET", kvtest::Answer(200, "OK", {}, std::string(1001, 'x')), "", 1000,
       "the answer is larger than 1000 bytes", 0},
  };
  HttpClientSettings settings = IsolatedSettings();
  settings.max_idle_connections = 0;
  auto client = NewCurlHttpClient(settings);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest req = Request(c.method, "/big");
    req.MaxAnswerBytes = c.bound;
    auto result = DoGuarded(*client, req, c.sent, c.repeated);
    ASSERT_TRUE(result);
    auto& resp = *result;
    if (c.error.empty()) {
      ASSERT_TRUE(resp) << resp.error().Text();
      EXPECT_EQ(resp->Body.size(), c.body_size);
      // The buffer that held it never grew past the bound either.
      EXPECT_LE(resp->Body.capacity(), c.bound);
    } else {
      ASSERT_FALSE(resp) << resp->Status << ", a body of " << resp->Body.size();
      EXPECT_EQ(resp.error().Text(), "GET \"" + server_.BaseURL() + "/big\": " + c.error);
    }
  }
  // The client goes on with the default bound.
  server_.Enqueue(kvtest::Answer(200, "OK", {}, full + full));
  auto next = client->Do(Request("GET", "/next"));
  ASSERT_TRUE(next) << next.error().Text();
  EXPECT_EQ(next->Body.size(), 2 * kBound);
}

// Header lines and trailer lines count together against a bound of their
// own, 1 MiB, whatever part of the answer passes it: an answer that sends
// them without end is cut there, not read on until memory runs out.
TEST_F(CurlHttpClientTest, HeadersAndTrailersPastTheirBoundEndTheCall) {
  const std::string line = "X-T: " + std::string(1000, 'd') + "\r\n";
  // Whole lines of about `bytes` bytes together.
  auto lines = [&](size_t bytes) {
    std::string text;
    while (text.size() + line.size() <= bytes) text += line;
    return text;
  };
  const std::string body_then_trailers = "2\r\n{}\r\n0\r\n";
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
  const std::string too_large = "the answer's headers are larger than 1 MiB";
  const struct {
    std::string name;
    std::string sent;      // the answer, or the head of an endless one
    std::string repeated;  // not empty: sent after it over and over, never ending
    std::string error;     // empty: the call succeeds with the body "{}"
  } cases[] = {
      {"endless trailers", chunked_head + "\r\n" + body_then_trailers, line, too_large},
      {"an endless header line", "HTTP/1.1 200 OK\r\nX-Long: ", std::string(0x10000, 'd'), too_large},
      {"an endless trailer line", chunked_head + "\r\n" + body_then_trailers + "X-T: ", std::string(0x10000, 'd'),
       too_large},
      {"endless header lines", "HTTP/1.1 200 OK\r\n", line, too_large},
      {"endless interim answers", "", "HTTP/1.1 100 Continue\r\nX-I: 1\r\n\r\n", too_large},
      {"a head and trailers each within the bound, together past it",
       chunked_head + lines(200 << 10) + "\r\n" + body_then_trailers + lines(900 << 10) + "\r\n", "", too_large},
      {"a head and trailers together within the bound",
       chunked_head + lines(200 << 10) + "\r\n" + body_then_trailers + lines(700 << 10) + "\r\n", "", ""},
  };
  HttpClientSettings settings = IsolatedSettings();
  settings.max_idle_connections = 0;
  auto client = NewCurlHttpClient(settings);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = DoGuarded(*client, Request("GET", "/head"), c.sent, c.repeated);
    ASSERT_TRUE(result);
    auto& resp = *result;
    if (c.error.empty()) {
      ASSERT_TRUE(resp) << resp.error().Text();
      EXPECT_EQ(resp->Body, "{}");
    } else {
      ASSERT_FALSE(resp) << resp->Status;
      EXPECT_EQ(resp.error().Text(), "GET \"" + server_.BaseURL() + "/head\": " + c.error);
    }
  }
}

// A body of declared length is read into one buffer of that length: no
// buffer is held beside it while it grows.
TEST_F(CurlHttpClientTest, ABodyOfDeclaredLengthIsReadIntoOneBufferOfThatLength) {
  // Grown by doubling, its buffer would end at the bound.
  const std::string body(700'000, 'x');
  server_.Enqueue(kvtest::Answer(200, "OK", {}, body));
  HttpRequest req = Request("GET", "/body");
  req.MaxAnswerBytes = size_t{1} << 20;
  auto resp = client_->Do(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->Body, body);
  EXPECT_EQ(resp->Body.capacity(), body.size());
}

TEST_F(CurlHttpClientTest, RedirectIsAnAnswerNotFollowed) {
  server_.Enqueue(kvtest::Answer(302, "Found", {{"Location", server_.BaseURL() + "/elsewhere"}}, "moved"));
  auto resp = client_->Do(Request("GET", "/here"));
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->StatusCode, 302);
  EXPECT_EQ(resp->Header.Get("Location"), server_.BaseURL() + "/elsewhere");
  EXPECT_EQ(resp->Body, "moved");
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(CurlHttpClientTest, CancellingTheContextStopsAnUnansweredRequest) {
  server_.EnqueueNoAnswer();
  auto [ctx, cancel] = Context::Background().WithCancel();
  HttpRequest req = Request("POST", "/slow", "payload");
  req.Ctx = ctx;
  auto pending = std::async(std::launch::async, [&] { return client_->Do(req); });
  ASSERT_TRUE(server_.WaitForRequests(1));
  cancel();
  const auto status = pending.wait_for(kHangGuard);
  if (status != std::future_status::ready) server_.Stop();  // ends the exchange, so the test cannot hang
  ASSERT_EQ(status, std::future_status::ready);
  auto resp = pending.get();
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().Text(), "POST \"" + server_.BaseURL() + "/slow\": request cancelled");

  // The client stays usable, on a new connection.
  auto next = client_->Do(Request("GET", "/next"));
  ASSERT_TRUE(next) << next.error().Text();
  EXPECT_EQ(server_.Requests().back().connection, 1);
}

TEST_F(CurlHttpClientTest, ACallWhoseDeadlinePassedIsNotToldAsCancelled) {
  // Out of time before it is sent, and while the server keeps silent.
  const struct {
    std::string name;
    std::chrono::milliseconds left;
  } cases[] = {{"passed before", -1ms}, {"passes while waiting", 300ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.EnqueueNoAnswer();
    HttpRequest req = Request("GET", "/late");
    req.Ctx = Context::Background().WithDeadline(std::chrono::steady_clock::now() + c.left);
    auto pending = std::async(std::launch::async, [&] { return client_->Do(req); });
    const auto status = pending.wait_for(kHangGuard);
    if (status != std::future_status::ready) server_.Stop();  // ends the exchange, so the test cannot hang
    ASSERT_EQ(status, std::future_status::ready);
    auto resp = pending.get();
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().Text(), "GET \"" + server_.BaseURL() + "/late\": deadline passed");
  }
}

TEST_F(CurlHttpClientTest, AlreadyCancelledContextSendsNothing) {
  auto [ctx, cancel] = Context::Background().WithCancel();
  cancel();
  HttpRequest req = Request("GET", "/never");
  req.Ctx = ctx;
  auto resp = client_->Do(req);
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().Text().find("cancelled"), std::string::npos) << resp.error().Text();
  // Had the cancelled call connected, the next request's connection would
  // not be the first one accepted.
  ASSERT_TRUE(client_->Do(Request("GET", "/after")));
  EXPECT_EQ(server_.Connections(), 1);
  EXPECT_EQ(server_.Requests()[0].connection, 0);
}

TEST_F(CurlHttpClientTest, ConnectionRefusedIsAPlainError) {
  kvtest::RawServer gone;
  ASSERT_TRUE(gone.Start());
  const std::string url = gone.BaseURL() + "/x";
  gone.Stop();
  HttpRequest req = Request("GET", "/x");
  req.URL = url;
  auto resp = client_->Do(req);
  ASSERT_FALSE(resp);
  EXPECT_FALSE(resp.error().IsAPIError());
  EXPECT_NE(resp.error().Text().find(url), std::string::npos) << resp.error().Text();
}

TEST_F(CurlHttpClientTest, IdleConnectionsAreKeptUpToTheLimit) {
  struct Case {
    int max_idle;
    int want_connections;
  };
  for (const Case c : {Case{2, 1}, Case{0, 3}}) {
    kvtest::RawServer server;
    ASSERT_TRUE(server.Start());
    HttpClientSettings settings = IsolatedSettings();
    settings.max_idle_connections = c.max_idle;
    auto client = NewCurlHttpClient(settings);
    for (int i = 0; i < 3; ++i) {
      HttpRequest req = Request("GET", "/again");
      req.URL = server.BaseURL() + "/again";
      ASSERT_TRUE(client->Do(req));
    }
    EXPECT_EQ(server.Connections(), c.want_connections) << "max_idle_connections " << c.max_idle;
  }
}

TEST(ProxyChoiceTest, Table) {
  struct Case {
    std::string url;
    std::map<std::string, std::string> env;
    std::string want;
  };
  const std::map<std::string, std::string> both = {{"HTTPS_PROXY", "http://secure:3128"},
                                                   {"HTTP_PROXY", "http://plain:3128"}};
  auto with = [&](std::string name, std::string value) {
    auto env = both;
    env[name] = value;
    return env;
  };
  const Case cases[] = {
      {"https://api.example.com/x", both, "http://secure:3128"},
      {"http://api.example.com/x", both, "http://plain:3128"},
      {"http://api.example.com/x", {{"HTTPS_PROXY", "http://secure:3128"}}, ""},
      {"https://api.example.com/x", {{"HTTP_PROXY", "http://plain:3128"}}, ""},
      {"https://api.example.com", {{"https_proxy", "http://lower:1"}}, "http://lower:1"},
      {"https://api.example.com",
       {{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:1"}},
       "http://upper:1"},
      {"https://api.example.com", {{"HTTPS_PROXY", ""}, {"https_proxy", "http://lower:1"}}, "http://lower:1"},
      {"https://api.example.com", {}, ""},
      // Loopback is never proxied.
      {"http://localhost:8080/x", both, ""},
      {"http://LOCALHOST/x", both, ""},
      {"http://127.0.0.1:9000/x", both, ""},
      {"http://127.200.3.4/x", both, ""},
      {"http://[::1]:9000/x", both, ""},
      // Every spelling of a loopback address the HTTP library accepts.
      {"http://127.1:9000/x", both, ""},
      {"http://127.0.1/x", both, ""},
      {"http://2130706433:9000/x", both, ""},
      {"http://0x7f.1/x", both, ""},
      {"http://0X7F.0.0.1/x", both, ""},
      {"http://0x7f000001/x", both, ""},
      {"http://0177.0.0.1/x", both, ""},
      {"http://017700000001/x", both, ""},
      {"http://[::ffff:127.0.0.1]/x", both, ""},
      {"http://[::ffff:7f00:1]/x", both, ""},
      {"http://[0:0:0:0:0:0:0:1]/x", both, ""},
      {"http://128.0.0.1/x", both, "http://plain:3128"},
      {"http://128.1/x", both, "http://plain:3128"},
      {"http://2130706432/x", both, ""},
      {"http://2147483648/x", both, "http://plain:3128"},
      {"http://0x80.1/x", both, "http://plain:3128"},
      {"http://127.0.0.1.example.com/x", both, "http://plain:3128"},
      {"http://[::ffff:128.0.0.1]/x", both, "http://plain:3128"},
      {"http://[::2]/x", both, "http://plain:3128"},
      // Numeric spellings match a no_proxy address as the same address.
      {"http://10.1.2.3/x", with("NO_PROXY", "10.66051"), ""},
      {"http://localhost.example.com/x", both, "http://plain:3128"},
      // no_proxy entries.
      {"https://api.example.com", with("NO_PROXY", "*"), ""},
      {"https://api.example.com", with("NO_PROXY", "example.com"), ""},
      {"https://example.com", with("NO_PROXY", "example.com"), ""},
      {"https://badexample.com", with("NO_PROXY", "example.com"), "http://secure:3128"},
      {"https://api.example.com", with("NO_PROXY", ".example.com"), ""},
      {"https://example.com", with("NO_PROXY", ".example.com"), "http://secure:3128"},
      {"https://api.example.com", with("NO_PROXY", "*.example.com"), ""},
      {"https://API.Example.COM", with("no_proxy", " other.org , Example.com "), ""},
      {"https://api.example.com", with("NO_PROXY", "other.org,,"), "http://secure:3128"},
      {"https://api.example.com:8443", with("NO_PROXY", "api.example.com:8443"), ""},
      {"https://api.example.com", with("NO_PROXY", "api.example.com:8443"), "http://secure:3128"},
      {"https://api.example.com", with("NO_PROXY", "api.example.com:443"), ""},
      {"http://10.1.2.3:80/x", with("NO_PROXY", "10.1.2.3"), ""},
      {"http://10.1.2.4/x", with("NO_PROXY", "10.1.2.3"), "http://plain:3128"},
      {"http://[fd00::1]/x", with("NO_PROXY", "[fd00::1]"), ""},
      {"http://[fd00::1]/x", with("NO_PROXY", "fd00::1"), ""},
      {"http://user:pw@host.example.com/x", with("NO_PROXY", "host.example.com"), ""},
  };
  for (const auto& c : cases) {
    auto address = ReadAddress(c.url);
    ASSERT_TRUE(address) << c.url << ": " << address.error().Text();
    auto env = ProxyEnvironment::Read(IsolatedSettings(c.env).getenv);
    EXPECT_EQ(ChooseProxy(address->origin, env).address, c.want) << c.url;
  }
}

// The origin is libcurl's reading of the address: the host it connects to,
// whatever the spelling.
TEST(ProxyChoiceTest, OriginOfAnAddress) {
  struct Case {
    std::string url;
    std::string want;  // scheme host port, or the error
  };
  const Case cases[] = {
      {"http://Example.COM/a", "http example.com 80"},
      {"https://example.com", "https example.com 443"},
      {"HTTPS://example.com:8443?x", "https example.com 8443"},
      {"http://[::1]:8080/", "http ::1 8080"},
      {"http://[fe80::1%25eth0]:8080/", "http fe80::1 8080"},
      {"http://u:p@h:1#f", "http h 1"},
      {"http://h:/x", "http h 80"},
      {"http://h:00080/x", "http h 80"},
      {"http://2130706433:1/", "http 127.0.0.1 1"},
      {"http://0x7f.1:1/", "http 127.0.0.1 1"},
      {"http://127.0.0.%31:1/", "http 127.0.0.1 1"},
      {"ftp://example.com/", "not an http or https address"},
      {"example.com/x", "Bad scheme"},  // no scheme is guessed
      {"http://h:0/", "invalid port 0"},
      {"http://h:99999/", "Port number was not a decimal number between 0 and 65535"},
      {"http://h:8a/", "Port number was not a decimal number between 0 and 65535"},
      {"http://[::1/", "Bad IPv6 address"},
      {"http://h\xC3\xBC:1/", "host name libcurl cannot convert to ASCII"},
      {std::string("http://h\0.evil:1/", 17), "NUL byte in the address"},
  };
  for (const auto& c : cases) {
    auto address = ReadAddress(c.url);
    const std::string got = address ? address->origin.scheme + " " + address->origin.host + " " +
                                          std::to_string(address->origin.port)
                                    : address.error().Text();
    EXPECT_EQ(got, c.want) << c.url;
  }
}

TEST_F(CurlHttpClientTest, ProxyFromTheEnvironmentIsUsedExceptForLoopback) {
  kvtest::RawServer proxy;
  ASSERT_TRUE(proxy.Start());
  auto client = NewCurlHttpClient(IsolatedSettings({{"HTTP_PROXY", proxy.BaseURL()}}));

  HttpRequest far = Request("GET", "/");
  far.URL = "http://kv-target.invalid/api/v2/x?y=1";
  auto resp = client->Do(far);
  ASSERT_TRUE(resp) << resp.error().Text();
  ASSERT_EQ(proxy.RequestCount(), 1u);
  EXPECT_EQ(proxy.Requests()[0].target, "http://kv-target.invalid/api/v2/x?y=1");
  EXPECT_EQ(proxy.Requests()[0].Header("Host"), "kv-target.invalid");

  auto near = client->Do(Request("GET", "/direct"));
  ASSERT_TRUE(near) << near.error().Text();
  EXPECT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(proxy.RequestCount(), 1u);

  // The short and the single-number spellings of the loopback address reach
  // the server directly too.
  const std::string port = std::string(":").append(std::to_string(server_.Port()));
  for (const std::string host : {"127.1", "2130706433", "0x7f.1"}) {
    HttpRequest spelled = Request("GET", "/spelled");
    spelled.URL = "http://" + host + port + "/spelled";
    auto direct = client->Do(spelled);
    ASSERT_TRUE(direct) << host << ": " << direct.error().Text();
  }
  EXPECT_EQ(server_.RequestCount(), 4u);
  EXPECT_EQ(proxy.RequestCount(), 1u);
}

TEST_F(CurlHttpClientTest, AProxysPasswordIsInNoErrorText) {
  // libcurl quotes a proxy address it cannot use, password and all.
  const struct {
    std::map<std::string, std::string> env;
    std::string url;
    std::string reason;
  } cases[] = {
      {{{"https_proxy", "http://puser:PROXYPASS@[bad"}},
       "https://kv-target.invalid/",
       "Unsupported proxy syntax in 'http://puser:xxxxx@[bad'"},
      {{{"http_proxy", "foo://puser:PROXYPASS@127.0.0.1:1"}},
       "http://kv-target.invalid/",
       "Unsupported proxy scheme for 'foo://puser:xxxxx@127.0.0.1:1'"},
      {{{"HTTPS_PROXY", "puser:PROXYPASS@[bad"}},
       "https://kv-target.invalid/",
       "Unsupported proxy syntax in 'puser:xxxxx@[bad'"},
      {{{"http_proxy", "http://puser:PROXY/PASS@127.0.0.1:1"}},
       "http://kv-target.invalid/",
       "Unsupported proxy syntax in 'http://puser:xxxxx@127.0.0.1:1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.begin()->second);
    auto client = NewCurlHttpClient(IsolatedSettings(c.env));
    HttpRequest req = Request("GET", "/");
    req.URL = c.url;
    auto resp = client->Do(req);
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().Text(), "GET \"" + c.url + "\": " + c.reason);
  }
  // A password longer than libcurl's error buffer: the text is cut inside it.
  auto client =
      NewCurlHttpClient(IsolatedSettings({{"https_proxy", "http://puser:" + std::string(300, 'P') + "@[bad"}}));
  HttpRequest req = Request("GET", "/");
  req.URL = "https://kv-target.invalid/";
  auto resp = client->Do(req);
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().Text(), "GET \"https://kv-target.invalid/\": Unsupported proxy syntax in 'http://puser:xxxxx");
}

TEST_F(CurlHttpClientTest, NoPartOfAProxysPasswordInAnErrorTextWhateverItHolds) {
  // Passwords that hide from a reading of the text alone: one holding
  // "://", one cut short in an address without a scheme, one whose first
  // bytes read as a port, one holding the quote libcurl quotes it in and a
  // blank (either ends an address in a text).
  const std::string long_password = "2024!" + std::string(300, 'Q');
  const struct {
    std::string variable;
    std::string proxy;
    std::string url;
  } cases[] = {
      {"http_proxy", "http://user:Pw1://Pw2@127.0.0.1:1", "http://kv-target.invalid/"},
      {"HTTPS_PROXY", "http://user:Pw1://Pw2@127.0.0.1:1", "https://kv-target.invalid/"},
      {"http_proxy", "user:Pw1://Pw2@127.0.0.1:1", "http://kv-target.invalid/"},
      {"https_proxy", "puser:" + std::string(300, 'Q') + "@[bad", "https://kv-target.invalid/"},
      {"https_proxy", "http://puser:" + long_password + "@[bad", "https://kv-target.invalid/"},
      {"https_proxy", "http://puser:Pw'XY 2024@[bad", "https://kv-target.invalid/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable + "=" + c.proxy.substr(0, 40));
    auto client = NewCurlHttpClient(IsolatedSettings({{c.variable, c.proxy}}));
    HttpRequest req = Request("GET", "/");
    req.URL = c.url;
    auto resp = client->Do(req);
    ASSERT_FALSE(resp);
    const std::string text = resp.error().Text();
    EXPECT_TRUE(text.starts_with("GET \"" + c.url + "\": Unsupported proxy syntax in '")) << text;
    EXPECT_NE(text.find("user:xxxxx"), std::string::npos) << text;
    for (const char* part : {"Pw", "QQ", "2024"}) EXPECT_EQ(text.find(part), std::string::npos) << text;
  }
}

TEST_F(CurlHttpClientTest, AProxyLibcurlWouldLeaveAsideFailsTheCallAndNothingGoesDirect) {
  kvtest::RawServer proxy;
  ASSERT_TRUE(proxy.Start());
  const std::string at = "@127.0.0.1:" + std::to_string(proxy.Port());
  // 0.0.0.0 reaches the server on this host, yet is no loopback name: the
  // proxy applies to it, and a direct connection would reach the server.
  const std::string url = "http://0.0.0.0:" + std::to_string(server_.Port()) + "/";
  const struct {
    std::string variable;
    std::string proxy;
    std::string reason;
  } cases[] = {
      {"http_proxy", "http://user:Pw1%00Pw2" + at,
       "proxy 'http://user:xxxxx" + at +
           "' from http_proxy cannot be used: its password holds an escaped control "
           "character"},
      {"HTTP_PROXY", "http://user:Pw1%0aPw2" + at,
       "proxy 'http://user:xxxxx" + at +
           "' from HTTP_PROXY cannot be used: its password holds an escaped control "
           "character"},
      {"http_proxy", "user:Pw1%0dPw2" + at,
       "proxy 'user:xxxxx" + at + "' from http_proxy cannot be used: its password holds an escaped control character"},
      {"http_proxy", "http://user%00x" + at,
       "proxy 'http://user%00x" + at +
           "' from http_proxy cannot be used: its user name holds an escaped control "
           "character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    auto client = NewCurlHttpClient(IsolatedSettings({{c.variable, c.proxy}}));
    HttpRequest req = Request("GET", "/");
    req.URL = url;
    req.Header.Add("Authorization", "Bearer secret");
    auto resp = client->Do(req);
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().Text(), "GET \"" + url + "\": " + c.reason);
  }
  EXPECT_EQ(server_.Connections(), 0);
  EXPECT_EQ(proxy.Connections(), 0);

  // The same address with a proxy that can be used goes through it.
  auto client = NewCurlHttpClient(IsolatedSettings({{"http_proxy", "http://user:Pw1%25Pw2" + at}}));
  HttpRequest req = Request("GET", "/");
  req.URL = url;
  auto resp = client->Do(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(proxy.RequestCount(), 1u);
  EXPECT_EQ(server_.Connections(), 0);
}

TEST_F(CurlHttpClientTest, TlsHandshakeTimeLimit) {
  // The raw server never answers a TLS hello: the call ends by the
  // handshake timer, told by its own error.
  HttpClientSettings settings = IsolatedSettings();
  settings.tls_handshake_timeout = 200ms;
  auto client = NewCurlHttpClient(settings);
  HttpRequest req = Request("GET", "/");
  req.URL = "https://127.0.0.1:" + std::to_string(server_.Port()) + "/";
  auto pending = std::async(std::launch::async, [&] { return client->Do(req); });
  const auto status = pending.wait_for(kHangGuard);
  if (status != std::future_status::ready) server_.Stop();  // ends the exchange, so the test cannot hang
  ASSERT_EQ(status, std::future_status::ready);
  auto resp = pending.get();
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().Text().find("TLS handshake timeout"), std::string::npos) << resp.error().Text();
}

TEST_F(CurlHttpClientTest, AServerThatFallsSilentEndsTheRequestAfterTheStallTime) {
  const struct {
    std::string name;
    std::string sent;  // then nothing more, the connection left open
    std::string error;
  } cases[] = {
      {"no answer", "", "no answer from the server for 300 ms"},
      {"half a body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
       "the answer stalled: nothing from the server for 300 ms"},
  };
  HttpClientSettings settings = IsolatedSettings();
  settings.stall_timeout = 300ms;
  settings.max_idle_connections = 0;
  auto client = NewCurlHttpClient(settings);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sent.empty()) {
      server_.EnqueueNoAnswer();
    } else {
      server_.Enqueue(c.sent);
    }
    const auto started = std::chrono::steady_clock::now();
    auto pending = std::async(std::launch::async, [&] { return client->Do(Request("GET", "/silent")); });
    const auto status = pending.wait_for(kHangGuard);
    if (status != std::future_status::ready) server_.Stop();  // ends the exchange, so the test cannot hang
    ASSERT_EQ(status, std::future_status::ready);
    const auto took = std::chrono::steady_clock::now() - started;
    auto resp = pending.get();
    ASSERT_FALSE(resp);
    // The stall timer's own error; it cannot have fired before its time.
    EXPECT_EQ(resp.error().Text(), "GET \"" + server_.BaseURL() + "/silent\": " + c.error);
    EXPECT_GE(took, 300ms);
  }
}

using kv::test::TestCertificates;
using kv::test::TlsServer;

// Over HTTP/1.1 and over HTTP/2 (what the server offers by ALPN): a server
// whose root is unknown is refused in the TLS library's words; with its
// root among the extra ones, the call goes through.
TEST(CurlHttpClientTlsTest, ExtraRootCertificateIsTrusted) {
  TestCertificates certs;
  if (!certs.ok()) GTEST_SKIP() << "the openssl command could not make test certificates";
  for (const auto& [protocol, proto] : {std::pair{TlsServer::Protocol::kHttp1, "HTTP/1.1"},
                                        std::pair{TlsServer::Protocol::kHttp2, "HTTP/2"}}) {
    SCOPED_TRACE(proto);
    TlsServer server(certs, protocol);
    ASSERT_NE(server.Port(), 0);
    HttpRequest req;
    req.Method = "GET";
    req.URL = server.BaseURL() + "/secure";
    req.Ctx = Context::Background();

    auto untrusted = NewCurlHttpClient(IsolatedSettings())->Do(req);
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().Text().find("unable to get local issuer certificate"), std::string::npos)
        << untrusted.error().Text();
    EXPECT_FALSE(untrusted.error().IsOutOfMemory());

    HttpClientSettings settings = IsolatedSettings();
    settings.extra_root_certificates_pem = {"not a certificate", "text before\n" + certs.Read("ca.pem") + "after\n"};
    auto trusted = NewCurlHttpClient(settings)->Do(req);
    ASSERT_TRUE(trusted) << trusted.error().Text();
    EXPECT_EQ(trusted->StatusCode, 200);
    EXPECT_EQ(trusted->Proto, proto);
    EXPECT_EQ(trusted->Body, TlsServer::kBody);
  }
}

}  // namespace
}  // namespace sdk::internal
