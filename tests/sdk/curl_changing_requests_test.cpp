// A request that changes the server (every method but GET and HEAD) goes
// out at most once in a call: a lost answer fails the call with words that
// say the server may have acted. It goes out on a kept connection only when
// that was idle a short while, so a server that closes connections idle for
// a second or more never fails it. GET and HEAD keep their second try on a
// new connection when a kept one turns out dead.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sdk/core/http.h"
#include "tests/fake/raw_server.h"

namespace sdk {
namespace {

using namespace std::chrono_literals;

// Only a guard against a hang, far past what a call here takes.
constexpr auto kHangGuard = 60s;
constexpr std::string_view kMayHaveActed = "; the request was sent and the server may have carried it out";

class CurlChangingRequests : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  static HttpRequest Request(const kvtest::RawServer& server, const std::string& method, const std::string& path) {
    HttpRequest req;
    req.Method = method;
    req.URL = server.BaseURL() + path;
    if (method != "GET" && method != "HEAD" && method != "DELETE") req.Body = R"({"name":"n"})";
    req.Ctx = Context::Background();
    return req;
  }

  // The call on the client, stopping the server (which ends the exchange)
  // when it does not end within the guard.
  static Expected<HttpResponse> Do(kvtest::RawServer& server, HttpClient& client, const HttpRequest& req) {
    auto pending = std::async(std::launch::async, [&] { return client.Do(req); });
    if (pending.wait_for(kHangGuard) != std::future_status::ready) {
      server.Stop();
      ADD_FAILURE() << "the call did not end within " << kHangGuard.count() << " s";
    }
    return pending.get();
  }

  // The requests the server read for target: "METHOD connection" each,
  // "dropped" added for one it closed on without taking it.
  static std::vector<std::string> Received(const kvtest::RawServer& server, const std::string& target) {
    std::vector<std::string> seen;
    for (const auto& req : server.Requests()) {
      if (req.target != target) continue;
      seen.push_back(req.method + " " + std::to_string(req.connection) + (req.dropped ? " dropped" : ""));
    }
    return seen;
  }

  static HttpClientSettings Settings() {
    HttpClientSettings settings;
    settings.proxy_from_environment = false;
    settings.stall_timeout = 300ms;
    return settings;
  }

  kvtest::RawServer server_;
  std::shared_ptr<HttpClient> client_ = NewCurlHttpClient(Settings());
};

const std::string kAnswer = kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, R"({"id":"t1"})");

// The connection is kept from a first call, and the next goes out on it;
// its answer is lost, the connection closed without a byte of it, or the
// server falls silent: the request went out once, and the call fails saying
// that the server may have carried it out. libcurl would have sent it again
// on a new connection after the close.
TEST_F(CurlChangingRequests, ALostAnswerFailsTheCallAndTheRequestIsNotSentAgain) {
  const struct {
    const char* loss;
    bool silent;
    std::string error;
  } losses[] = {{"closed", false, "connection closed before the answer"},
                {"silent", true, "no answer from the server for 300 ms"}};
  for (const std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
    for (const auto& loss : losses) {
      SCOPED_TRACE(method + ", " + loss.loss);
      kvtest::RawServer server;
      ASSERT_TRUE(server.Start());
      auto client = NewCurlHttpClient(Settings());
      server.Enqueue(kAnswer);
      ASSERT_TRUE(Do(server, *client, Request(server, "GET", "/api/v2/users/me")));
      if (loss.silent) {
        server.EnqueueNoAnswer();
      } else {
        server.EnqueueClose();
      }
      server.Enqueue(kAnswer);  // what a second sending would get
      const HttpRequest req = Request(server, method, "/api/v2/tasks");
      auto resp = Do(server, *client, req);
      ASSERT_FALSE(resp);
      EXPECT_EQ(resp.error().Text(), method + " \"" + req.URL + "\": " + loss.error + std::string(kMayHaveActed));
      EXPECT_FALSE(resp.error().IsOutOfMemory());
      EXPECT_EQ(Received(server, "/api/v2/tasks"), std::vector<std::string>{method + " 0"});
    }
  }
}

// Calls in a row on a server that keeps connections: each changing request
// goes out on the connection of the call before it, once, and succeeds.
TEST_F(CurlChangingRequests, AChangingRequestGoesOutOnTheConnectionOfTheCallBeforeIt) {
  for (const std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE", "POST"}) {
    server_.Enqueue(kAnswer);
    auto resp = Do(server_, *client_, Request(server_, method, "/api/v2/tasks"));
    ASSERT_TRUE(resp) << method << ": " << resp.error().Text();
  }
  EXPECT_EQ(Received(server_, "/api/v2/tasks"),
            (std::vector<std::string>{"GET 0", "POST 0", "PUT 0", "PATCH 0", "DELETE 0", "POST 0"}));
}

// A GET whose kept connection closes before any byte of its answer is sent
// again on a new connection, and succeeds: a read changes nothing.
TEST_F(CurlChangingRequests, AGetWhoseKeptConnectionClosesIsSentAgain) {
  server_.Enqueue(kAnswer);
  ASSERT_TRUE(Do(server_, *client_, Request(server_, "GET", "/api/v2/users/me")));
  server_.EnqueueClose();
  server_.Enqueue(kAnswer);
  auto resp = Do(server_, *client_, Request(server_, "GET", "/api/v2/tasks"));
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->Body, R"({"id":"t1"})");
  EXPECT_EQ(Received(server_, "/api/v2/tasks"), (std::vector<std::string>{"GET 0", "GET 1"}));
}

// The server closes a kept connection it took for idle just as a request
// comes on it, as servers do after a few seconds: a request that changes
// the server never goes out on a connection idle that long, so it goes out
// once, on a new one, and succeeds; a GET that did is sent again. The wait
// is what the test is about: a connection idle past a quarter of a second
// is not used for a changing request.
TEST_F(CurlChangingRequests, AKeptConnectionClosedWhileIdleNeverFailsNorDoublesARequest) {
  server_.DropRequestsOnKeptConnections();
  server_.Enqueue(kAnswer);
  ASSERT_TRUE(Do(server_, *client_, Request(server_, "GET", "/api/v2/users/me")));
  std::this_thread::sleep_for(300ms);
  server_.Enqueue(kAnswer);
  auto created = Do(server_, *client_, Request(server_, "POST", "/api/v2/tasks"));
  ASSERT_TRUE(created) << created.error().Text();
  EXPECT_EQ(Received(server_, "/api/v2/tasks"), std::vector<std::string>{"POST 1"});

  server_.Enqueue(kAnswer);
  auto read = Do(server_, *client_, Request(server_, "GET", "/api/v2/tasks/t1"));
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_EQ(Received(server_, "/api/v2/tasks/t1"), (std::vector<std::string>{"GET 1 dropped", "GET 2"}));
}

// A request that never went out (no server listens) is not said to have
// been carried out.
TEST_F(CurlChangingRequests, ARequestThatNeverWentOutIsNotSaidToHaveBeenCarriedOut) {
  const HttpRequest req = Request(server_, "POST", "/api/v2/tasks");
  server_.Stop();
  auto resp = Do(server_, *client_, req);
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().Text().find(kMayHaveActed), std::string::npos) << resp.error().Text();
}

}  // namespace
}  // namespace sdk
