// What a whole run says about a server's error answer, in process against an
// HTTP client in memory: the server's own message when its body carries one,
// else the answer's status line, never an empty text; a body that cannot be
// read keeps the status in front of the reading failure.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_http_client.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kHtml = "<html><body><h1>Not Found</h1></body></html>";

class ServerMessage : public ::testing::Test {
 protected:
  // kv against https://kv.test, every request answered with `answer`.
  test::KvRunResult Kv(const Args& args, sdk::HttpResponse answer) {
    http_->RespondWith([answer](const sdk::HttpRequest&) -> sdk::Expected<sdk::HttpResponse> { return answer; });
    Args line{"-C", dir_.path() + "/conf", "--url", "https://kv.test"};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(
        line, {{"HOME", dir_.path()}}, nullptr, {},
        [this](const sdk::HttpClientSettings&) -> std::shared_ptr<sdk::HttpClient> { return http_; });
  }

  test::TempDir dir_{"kv-server-message"};
  std::shared_ptr<test::FakeHttpClient> http_ = std::make_shared<test::FakeHttpClient>();
};

struct Body {
  std::string name;
  int status;
  std::string type;
  std::string body;
  std::string message;  // what the run reports
};

// Not-found answers, which both calls read as the server's message list.
const Body kNotFound[] = {
    {"empty", 404, "application/json", "", "404 Not Found"},
    {"empty without a type", 404, "", "", "404 Not Found"},
    {"empty object", 404, "application/json", "{}", "404 Not Found"},
    {"no messages", 404, "application/json", R"({"messages":[]})", "404 Not Found"},
    {"one empty message", 404, "application/json", R"({"messages":[""]})", "404 Not Found"},
    {"messages", 404, "application/json", R"({"messages":["Task not found","Try again"]})",
     "Task not found, Try again"},
    {"HTML page", 404, "text/html", kHtml, "404 Not Found: undefined response type"},
};

TEST_F(ServerMessage, TheConnectionTestReportsTheMessageOrTheStatus) {
  std::vector<Body> bodies(std::begin(kNotFound), std::end(kNotFound));
  // The connection test also reads an authorisation failure's text.
  bodies.push_back({"authorisation failure without its text", 401, "application/json", "{}", "401 Unauthorized"});
  bodies.push_back({"authorisation failure", 401, "application/json", R"({"error":"Invalid access token."})",
                    "Invalid access token."});
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.name);
    const test::KvRunResult r = Kv({"--access-token", "x", "task", "list"}, test::MakeResponse(b.status, b.type, b.body));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("level=warning msg=\"Can't contact server: " + b.message + "\"\n"), std::string::npos)
        << r.err;
  }
}

TEST_F(ServerMessage, ACommandsFailedCallReportsTheMessageOrTheStatus) {
  for (const auto& b : kNotFound) {
    SCOPED_TRACE(b.name);
    const test::KvRunResult r =
        Kv({"--anonymous", "task", "list-exec", "65a1b2c3d4e5f60718293a4b"}, test::MakeResponse(b.status, b.type, b.body));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "level=fatal msg=\"Can't run KV\" error=\"" + b.message + "\"\n");
  }
}

TEST_F(ServerMessage, AdminStatusKeepsTheStatusOfAnUnreadableBody) {
  // admin status reports the error's own text; its call reads every error
  // answer's body, so an HTML page would hide the status.
  for (const int status : {404, 502}) {
    const sdk::HttpResponse answer = test::MakeResponse(status, "text/html", kHtml);
    const test::KvRunResult r = Kv({"--anonymous", "admin", "status"}, answer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Can't list services: " + answer.Status + ": undefined response type\n");
  }
}

}  // namespace
}  // namespace kv
