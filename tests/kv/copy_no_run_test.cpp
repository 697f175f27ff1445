// copy --no-run run whole in process against an HTTP client in memory, with
// no server process: the lookups of both targets, the calls that build the
// task with their bodies, the printed task, and the deletion of a task whose
// destination was refused.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_http_client.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using Args = std::vector<std::string>;

// Answers the requests of a copy run from a table keyed by method and address, then compares what
// the run sent and printed with fixed text. SetUp fills the table and gives the fake client a
// handler that reads it, Kv lends that client to the run, and the tests read the recorded requests
// back afterwards. A test may change an answer between SetUp and Kv, which is how the second one
// makes a step fail.
constexpr const char* kApi = "https://kv.test/api/v2";
constexpr const char* kTaskId = "65b1c2d30000000000000001";

class CopyNoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string api = kApi;
    const std::string task = api + "/tasks/" + kTaskId;
    // A key has to match the request exactly, query order included, or the handler answers 404.
    // The pool listing for cont1 has count 0, so that name has to be found as a container, while
    // primary1 is found as pool 2.
    answers_ = {
        {"GET " + api + "/users/me", {200, R"({"id":1,"username":"ann"})"}},
        {"GET " + api + "/pools?name=cont1&type=primary", {200, R"({"count":0,"pools":[]})"}},
        {"GET " + api + "/containers/cont1",
         {200, R"({"id":10,"name":"cont1","comment":"","primary_id":"1","last_update":"2024-01-02T03:04:05Z"})"}},
        {"GET " + api + "/pools?name=primary1&type=primary",
         {200, R"({"count":1,"pools":[{"id":2,"name":"primary1","type":"primary","content":"tape",)"
               R"("comment":"pool primary1","storage_id":1}]})"}},
        {"POST " + api + "/tasks",
         {200, R"({"id":")" + std::string(kTaskId) +
                   R"(","name":"From kal://cont1/dir to primary1","comment":"nightly","created_by":"ann",)"
                   R"("workflow_action":"copy","workflow_type":"active_archive","options":{}})"}},
        {"POST " + task + "/task_sources", {200, R"({"id":"1"})"}},
        {"POST " + task + "/task_destinations", {200, R"({"id":"1"})"}},
        {"DELETE " + task, {204, ""}},
    };
    // The table is searched when a request arrives, not when the handler is installed, so an entry
    // replaced after SetUp still takes effect.
    http_->RespondWith([this](const sdk::HttpRequest& request) -> sdk::Expected<sdk::HttpResponse> {
      auto it = answers_.find(request.Method + " " + request.URL);
      if (it == answers_.end()) return test::MakeResponse(404, "application/json", R"({"message":["no route"]})");
      return test::MakeResponse(it->second.first, "application/json", it->second.second);
    });
  }

  // Puts the global options in front of the command's own arguments. The configuration directory
  // and HOME both lie in the test's temporary directory, and the maker returns http_ whatever
  // settings it is given, so the requests can still be read after the run ends.
  test::KvRunResult Kv(const Args& args) {
    Args line{"-C", dir_.path() + "/conf", "--url", "https://kv.test", "--access-token", "tok"};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(
        line, {{"HOME", dir_.path()}}, nullptr, {},
        [this](const sdk::HttpClientSettings&) -> std::shared_ptr<sdk::HttpClient> { return http_; });
  }

  // The requests as "METHOD address", followed by the body when there is
  // one.
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    for (const auto& request : http_->Requests()) {
      // A request without a body adds no trailing blank, so GET lines compare as plain "METHOD
      // address".
      lines.push_back(request.Method + " " + request.URL + (request.Body ? " " + *request.Body : ""));
      // The JSON writer ends a body with a newline.
      if (lines.back().ends_with('\n')) lines.back().pop_back();
    }
    return lines;
  }

  test::TempDir dir_{"kv-copy-no-run"};
  std::shared_ptr<test::FakeHttpClient> http_ = std::make_shared<test::FakeHttpClient>();
  // Answers (status, JSON body) by "METHOD address".
  std::map<std::string, std::pair<int, std::string>> answers_;
};

TEST_F(CopyNoRun, LooksUpBothTargetsBuildsTheTaskAndPrintsIt) {
  const auto r = Kv({"copy", "--no-run", "--comment", "nightly", "kal://cont1/dir", "kal://primary1/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string api = kApi;
  const std::string task = api + "/tasks/" + kTaskId;
  // The whole list is compared, so an extra, missing or reordered request fails. Values from
  // earlier answers have to turn up in later calls: the task id in the addresses of both
  // attachments, the container's fields inside the source, and pool id 2 in the destination.
  EXPECT_EQ(Requests(),
            (Args{"GET " + api + "/users/me", "GET " + api + "/pools?name=cont1&type=primary",
                  "GET " + api + "/containers/cont1", "GET " + api + "/pools?name=primary1&type=primary",
                  "POST " + api +
                      R"(/tasks {"comment":"nightly","name":"From kal://cont1/dir to primary1","options":{},)"
                      R"("workflow_action":"copy","workflow_type":"active_archive"})",
                  "POST " + task +
                      R"(/task_sources {"container":{"comment":"","id":10,"last_update":"2024-01-02T03:04:05Z",)"
                      R"("name":"cont1","primary_id":"1"},"node_paths":["kal://cont1/dir"],"type":"container"})",
                  "POST " + task +
                      R"(/task_destinations {"node_path":"kal://primary1/out","pool_id":2,)"
                      R"("type":"primary_tape"})"}));
  // The blanks before each label are part of the expected text, so a narrower label column fails
  // here.
  EXPECT_NE(r.out.find("        Name: From kal://cont1/dir to primary1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     Comment: nightly\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Created by: ann\n"), std::string::npos) << r.out;
  // The answer to the task's POST carries no status, so no such line may be printed.
  EXPECT_EQ(r.out.find("Last Status"), std::string::npos) << r.out;
}

TEST_F(CopyNoRun, ARefusedDestinationDeletesTheHalfBuiltTask) {
  // Replaces the 200 that SetUp stored for this address; the other answers stay, so the run gets
  // as far as this step.
  answers_["POST " + std::string(kApi) + "/tasks/" + kTaskId + "/task_destinations"] = {
      422, R"({"messages":["no destination today"]})"};
  const auto r = Kv({"copy", "--no-run", "kal://cont1/dir", "kal://primary1/out"});
  EXPECT_EQ(r.status, 1);
  // A task that could not be completed is not printed, although its POST succeeded.
  EXPECT_EQ(r.out, "");
  // The source attached, the destination refused, the task deleted.
  const std::string task = std::string(kApi) + "/tasks/" + kTaskId;
  Args calls;
  // Lookups are left out, so that only the calls that change something on the server are compared,
  // in order.
  for (const auto& request : http_->Requests()) {
    if (request.Method != "GET") calls.push_back(request.Method + " " + request.URL);
  }
  EXPECT_EQ(calls, (Args{"POST " + std::string(kApi) + "/tasks", "POST " + task + "/task_sources",
                         "POST " + task + "/task_destinations", "DELETE " + task}));
  // The text of the server's "messages" array becomes the error of the fatal line, which has to be
  // the last one.
  EXPECT_TRUE(r.err.ends_with("level=fatal msg=\"Can't run KV\" error=\"no destination today\"\n")) << r.err;
}

}  // namespace
}  // namespace kv
