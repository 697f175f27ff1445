// task list run whole in process against HTTP clients in memory, with no
// server process: the requests it sends, what it prints, how it fails, and
// that its HTTP clients come from the run's seams with the run's
// environment; and how any command's run ends when memory runs out, or when
// the server falls silent at task status's task read.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/core/http.h"
#include "tests/fake/raw_server.h"
#include "tests/support/fake_http_client.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kServer = "https://kv.test";
constexpr const char* kUsersMe = "https://kv.test/api/v2/users/me";
constexpr const char* kUser = R"({"id":1,"username":"ann","user_id":1001,"group_id":100,"is_admin":false})";
constexpr const char* kTasks =
    R"({"count":2,"tasks":[)"
    R"({"id":"65a1b2c3d4e5f60718293a4b","name":"nightly","comment":"c","created_by":"ann",)"
    R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"},)"
    R"({"id":"65a1b2c3d4e5f60718293a4c","name":"weekly","created_by":"ann"}]})";

class TaskList : public ::testing::Test {
 protected:
  void SetUp() override {
    http_->RespondWith([this](const sdk::HttpRequest& request) -> sdk::Expected<sdk::HttpResponse> {
      if (request.URL == kUsersMe) return test::MakeResponse(200, "application/json", kUser);
      return test::MakeResponse(tasks_status_, "application/json", tasks_body_);
    });
  }

  test::KvRunResult Kv(const Args& args, const std::string& server = kServer) {
    Args line{"-C", dir_.path() + "/conf", "--url", server, "--access-token", "tok"};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(line, {{"HOME", dir_.path()}, {"HTTPS_PROXY", "http://proxy.test:3128"}}, nullptr, {},
                                [this](const sdk::HttpClientSettings& settings) -> std::shared_ptr<sdk::HttpClient> {
                                  // The lookup reads the run's environment,
                                  // which lives only as long as the run.
                                  made_.push_back({settings.proxy_from_environment && settings.getenv
                                                       ? settings.getenv("HTTPS_PROXY").value_or("")
                                                       : "no proxy lookup",
                                                   settings.connect_timeout});
                                  return http_;
                                });
  }

  // The requests as "METHOD address".
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    for (const auto& request : http_->Requests()) lines.push_back(request.Method + " " + request.URL);
    return lines;
  }

  test::TempDir dir_{"kv-task-list"};
  std::shared_ptr<test::FakeHttpClient> http_ = std::make_shared<test::FakeHttpClient>();
  // Of each client made: the proxy its settings read from the environment,
  // and its connection time limit.
  struct Made {
    std::string https_proxy;
    std::chrono::milliseconds connect_timeout;
    bool operator==(const Made&) const = default;
  };
  std::vector<Made> made_;
  int tasks_status_ = 200;
  std::string tasks_body_ = kTasks;
};

TEST_F(TaskList, SendsTheConnectionTestThenTheListAndPrintsTheTable) {
  const test::KvRunResult r = Kv({"task", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Requests(), (std::vector<std::string>{"GET " + std::string(kUsersMe),
                                                  "GET https://kv.test/api/v2/tasks?all=false"}));
  for (const auto& request : http_->Requests()) EXPECT_EQ(request.Header.Get("Authorization"), "Bearer tok");
  EXPECT_EQ(r.err,
            "level=info msg=\"Connecting with access token...\"\n"
            "level=info msg=\"Connected with user ann\"\n");
  EXPECT_EQ(r.out,
            "+--------------------------+-----------+---------+------------+-----------------------+\n"
            "| TASK ID                  | TASK NAME | COMMENT | CREATED BY | LAST EXECUTION STATUS |\n"
            "+--------------------------+-----------+---------+------------+-----------------------+\n"
            "| 65a1b2c3d4e5f60718293a4b | nightly   | c       | ann        | not_activated         |\n"
            "| 65a1b2c3d4e5f60718293a4c | weekly    |         | ann        | not_activated         |\n"
            "+--------------------------+-----------+---------+------------+-----------------------+\n"
            "| NUMBER OF TASK(S)        | 2         |         |            |                       |\n"
            "+--------------------------+-----------+---------+------------+-----------------------+\n");

  // One client, the connection's, taking its proxy from the run's
  // environment.
  EXPECT_EQ(made_, (std::vector<Made>{{"http://proxy.test:3128", std::chrono::seconds(30)}}));
}

TEST_F(TaskList, AllAsksForEveryUsersTasks) {
  ASSERT_EQ(Kv({"task", "list", "--all"}).status, 0);
  EXPECT_EQ(Requests().back(), "GET https://kv.test/api/v2/tasks?all=true");
}

TEST_F(TaskList, AnAddressWithATrailingSlashSendsThePathsOnce) {
  const test::KvRunResult r = Kv({"task", "list"}, std::string(kServer) + "/");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Requests(), (std::vector<std::string>{"GET " + std::string(kUsersMe),
                                                  "GET https://kv.test/api/v2/tasks?all=false"}));
}

TEST_F(TaskList, FailuresAreFatalWithTheErrorsOwnTextAndPrintNothing) {
  const struct {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {500, R"({"message":["boom"]})", "error=\"500 Internal Server Error\""},
      {200, "{not json", "error="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    tasks_status_ = c.status;
    tasks_body_ = c.body;
    const test::KvRunResult r = Kv({"task", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("level=fatal msg=\"Can't list tasks\" " + c.error), std::string::npos) << r.err;
  }
}

TEST_F(TaskList, AServerThatRefusesTheTokenEndsWithNoMethodAndNoList) {
  http_->RespondWith([](const sdk::HttpRequest&) -> sdk::Expected<sdk::HttpResponse> {
    return test::MakeResponse(401, "application/json", R"({"message":["invalid token"]})");
  });
  const test::KvRunResult r = Kv({"task", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Requests(), (std::vector<std::string>{"GET " + std::string(kUsersMe)}));
  EXPECT_NE(r.err.find("level=fatal msg=\"No authentication method available"), std::string::npos) << r.err;
}

// Memory that ran out while an answer was read says nothing of the server
// nor of the command line: the run ends at once with status 1 and a fatal
// line that says so. A task lookup that ran out is not taken for "no such
// task" (so no execution of that id is asked for), a connection test that
// ran out is not taken for a refused method (so no other method is tried,
// and no "no method" line), and a copy's target whose lookup ran out is not
// taken for a target that can't be used (no usage error, status 2).
TEST_F(TaskList, MemoryThatRunsOutEndsTheRunAndIsNeverTakenForAnAnswer) {
  const std::string task = "65a1b2c3d4e5f60718293a4b";
  const std::string api = "https://kv.test/api/v2";
  const struct {
    const char* name;
    Args args;
    std::string exhausted;  // the request whose answer could not be held
  } cases[] = {
      {"task status of a task id", {"task", "status", task}, api + "/tasks/" + task},
      {"task processed of a task id", {"task", "processed", task}, api + "/tasks/" + task},
      {"the connection test", {"task", "list"}, kUsersMe},
      {"the primary pools of a copy's source",
       {"copy", "--no-run", "cont1/reports", "kal://prim/archive"},
       api + "/pools?name=cont1&type=primary"},
      {"the pool of a move's source",
       {"move", "--no-run", "kal://cont1/reports?pool=7", "kal://prim/archive"},
       api + "/pools/7"},
      {"the primary pools of a copy's destination",
       {"copy", "--no-run", "kal://prim/reports", "kal://cont2/archive"},
       api + "/pools?name=cont2&type=primary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_ = std::make_shared<test::FakeHttpClient>();
    http_->RespondWith([&](const sdk::HttpRequest& request) -> sdk::Expected<sdk::HttpResponse> {
      if (request.URL == c.exhausted) {
        return sdk::Unexpected(sdk::Error::OutOfMemory("GET \"" + request.URL + "\": out of memory"));
      }
      if (request.URL == kUsersMe) return test::MakeResponse(200, "application/json", kUser);
      if (request.URL == api + "/pools?name=prim&type=primary") {
        return test::MakeResponse(200, "application/json",
                                  R"({"count":1,"pools":[{"id":1,"name":"prim","type":"primary","content":"tape"}]})");
      }
      return test::MakeResponse(404, "application/json", R"({"message":"not found"})");
    });
    const test::KvRunResult r = Kv(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Requests().back(), "GET " + c.exhausted) << "nothing asked after it";
    const std::size_t last_line = r.err.rfind('\n', r.err.size() - 2) + 1;
    EXPECT_EQ(r.err.substr(last_line), "level=fatal msg=\"Can't run KV\" error=\"GET \\\"" + c.exhausted +
                                           "\\\": out of memory\"\n")
        << r.err;
    EXPECT_EQ(r.err.find("Can't contact server"), std::string::npos) << r.err;
  }
}

// Sends the connection test to one client and every other request to
// another.
class ConnectionTestApart final : public sdk::HttpClient {
 public:
  ConnectionTestApart(std::shared_ptr<sdk::HttpClient> connection_test, std::shared_ptr<sdk::HttpClient> others)
      : connection_test_(std::move(connection_test)), others_(std::move(others)) {}
  sdk::Expected<sdk::HttpResponse> Do(const sdk::HttpRequest& request) override {
    return (request.URL.ends_with("/users/me") ? connection_test_ : others_)->Do(request);
  }

 private:
  std::shared_ptr<sdk::HttpClient> connection_test_;
  std::shared_ptr<sdk::HttpClient> others_;
};

// A server silent at the task read of task status and task processed: the
// silence bound of the transport ends the read, and the run ends with its
// words and status 1; the id is not taken for an execution's. The read goes
// through the libcurl client made with kv's own settings, its bound cut from
// 30 s to a tenth of a second; the server never answers it, so the bound
// ends it however slow the machine. The connection test is answered in
// memory, out of the bound's way.
TEST_F(TaskList, ASilentTaskReadEndsTheRunAndIsNotTakenForAnExecutionId) {
  const std::string task = "65a1b2c3d4e5f60718293a4b";
  for (const char* command : {"status", "processed"}) {
    SCOPED_TRACE(command);
    kvtest::RawServer server;
    ASSERT_TRUE(server.Start());
    server.EnqueueNoAnswer();
    http_->Answer(200, "application/json", kUser);
    std::chrono::milliseconds program_bound{0};
    const test::KvRunResult r = test::RunKvInProcess(
        {"-C", dir_.path() + "/conf", "--url", server.BaseURL(), "--access-token", "tok", "task", command, task},
        {{"HOME", dir_.path()}}, nullptr, {},
        [&](sdk::HttpClientSettings settings) -> std::shared_ptr<sdk::HttpClient> {
          program_bound = settings.stall_timeout;
          settings.stall_timeout = std::chrono::milliseconds(100);
          return std::make_shared<ConnectionTestApart>(http_, sdk::NewCurlHttpClient(std::move(settings)));
        });
    EXPECT_EQ(program_bound, std::chrono::seconds(30));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "level=info msg=\"Connecting with access token...\"\n"
                     "level=info msg=\"Connected with user ann\"\n"
                     "level=fatal msg=\"Can't run KV\" error=\"GET \\\"" +
                         server.BaseURL() + "/api/v2/tasks/" + task +
                         "\\\": no answer from the server for 100 ms\"\n");
    std::vector<std::string> targets;
    for (const auto& request : server.Requests()) targets.push_back(request.target);
    EXPECT_EQ(targets, std::vector<std::string>{"/api/v2/tasks/" + task});
  }
}

}  // namespace
}  // namespace kv
