// The simulated server's administration area: credentials, the seeded
// records, the log filters and the failure knobs.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

// Checks over HTTP that the log and service lists need a token, answer from seeded state, give way
// to injected failures, and that logs obey query filters. Each test gets a fresh server and a
// client bound to its address. A test writes records or failures through WithState, sends a GET,
// then compares the answer, and in places the server's request journal, with what it seeded.
class SimAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("tok", "ann");
    // A fatal failure here returns before client_ is set, and gtest then skips the test body, so
    // no test uses a null client.
    ASSERT_EQ(server_.Start(), std::nullopt);
    client_ = std::make_unique<httplib::Client>(server_.BaseURL());
  }

  httplib::Result Get(std::string_view path, bool signed_in = true) {
    httplib::Headers headers;
    if (signed_in) headers.emplace("Authorization", "Bearer tok");
    return client_->Get(std::string(path), headers);
  }

  // Declared before client_, so the client is destroyed first, while its server still exists.
  SimServer server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(SimAdminTest, BothListsNeedCredentials) {
  for (std::string_view path : {kSimLogsPath, kSimServicesPath}) {
    auto result = Get(path, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401) << path;
  }
}

TEST_F(SimAdminTest, AnswersTheSeededRecordsOrTheFailure) {
  server_.WithState([](SimState& state) {
    state.admin.logs = nlohmann::json::array({{{"msg", "a"}}, {{"msg", "b"}}});
    // A null services value is answered as an empty object, not as "null".
    state.admin.services = nullptr;
  });
  // The query decodes to "level=><warn". Neither seeded record has a level, and both are still
  // expected back.
  auto logs = Get(std::string(kSimLogsPath) + "?level=%3E%3Cwarn");
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->status, 200);
  EXPECT_EQ(nlohmann::json::parse(logs->body),
            nlohmann::json::parse(R"({"count": 2, "logs": [{"msg": "a"}, {"msg": "b"}]})"));
  auto services = Get(kSimServicesPath);
  ASSERT_TRUE(services);
  EXPECT_EQ(services->body, "{}");
  ASSERT_EQ(server_.JournalFor(kSimLogsPath).size(), 1u);
  // The journal finds the request by its path alone and keeps the query still percent-encoded.
  EXPECT_EQ(server_.JournalFor(kSimLogsPath)[0].query, "level=%3E%3Cwarn");

  // The records stay seeded, so the answers below show that a failure takes precedence over them.
  server_.WithState([](SimState& state) {
    state.admin.logs_failure = SimFailure{.status = 500, .body = "oops", .content_type = "text/plain"};
    state.admin.services_failure = SimFailure{.status = 404, .body = R"({"detail": "gone"})"};
  });
  logs = Get(kSimLogsPath);
  EXPECT_EQ(logs->status, 500);
  EXPECT_EQ(logs->body, "oops");
  EXPECT_EQ(logs->get_header_value("Content-Type"), "text/plain");
  services = Get(kSimServicesPath);
  EXPECT_EQ(services->status, 404);
  EXPECT_EQ(services->body, R"({"detail": "gone"})");
}

TEST_F(SimAdminTest, LogsKeepTheEntriesTheFiltersLetThrough) {
  // Entry 2 is at 07:15:02 UTC and 4 half a second after midnight.
  server_.WithState([](SimState& state) {
    state.admin.logs = nlohmann::json::parse(R"([
      {"id": "1", "level": "info", "tag": "scheduler", "time": "2023-07-10T08:00:00Z"},
      {"id": "2", "level": "warn", "tag": "mover", "time": "2023-07-10T09:15:02+02:00"},
      {"id": "3", "level": "error", "tag": "dispatcher", "time": "2023-07-10T07:20:00Z"},
      {"id": "4", "level": "fatal", "tag": "mover", "time": "2023-07-11T00:00:00.5Z"},
      {"id": "5", "level": "debug", "tag": "scheduler", "time": "not a time"}
    ])");
  });
  // Expected ids follow the seeded order, not time order: entry 3 is earlier than entry 1 but
  // comes after it. Several filters must all pass: in the last case level leaves 2, 3 and 4, tag
  // drops 3, and time drops 2. Entry 5, whose time does not parse, fails even the widest time
  // range.
  const struct {
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::string> ids;
  } cases[] = {
      {{}, {"1", "2", "3", "4", "5"}},
      {{{"level", "><warn|error|fatal"}}, {"2", "3", "4"}},
      {{{"level", "><"}}, {}},
      {{{"level", "!><info|debug"}}, {"2", "3", "4"}},
      {{{"tag", "><mover|scheduler"}}, {"1", "2", "4", "5"}},
      // Instants, whatever their offset; the bounds are included.
      {{{"time", ">2023-07-10T07:20:00Z"}}, {"1", "3", "4"}},
      {{{"time", "<2023-07-10T09:30:00+02:00"}}, {"2", "3"}},
      {{{"time", "<>2023-07-10T07:15:02Z|2023-07-10T08:00:00Z"}}, {"1", "2", "3"}},
      {{{"time", "<>2023-07-11T00:00:00Z|2023-07-11T00:00:00.4Z"}}, {}},
      {{{"time", ">yesterday"}}, {}},
      // The first and last instants RFC 3339 writes.
      {{{"time", "<>0000-01-01T00:00:00+00:53|9999-12-31T23:59:59Z"}}, {"1", "2", "3", "4"}},
      {{{"level", "><warn|error|fatal"}, {"tag", "><mover"}, {"time", ">2023-07-10T12:00:00Z"}}, {"4"}},
  };
  for (const auto& c : cases) {
    // httplib percent-encodes the values, so the table can spell the operators plainly.
    httplib::Params params(c.query.begin(), c.query.end());
    auto result = client_->Get(std::string(kSimLogsPath), params, {{"Authorization", "Bearer tok"}});
    ASSERT_TRUE(result);
    const auto answer = nlohmann::json::parse(result->body);
    std::vector<std::string> ids;
    for (const auto& entry : answer["logs"]) ids.push_back(entry["id"]);
    // The cases have no names; the target of the request just sent tells which one failed.
    EXPECT_EQ(ids, c.ids) << server_.Journal().back().target;
    // The count covers the entries left after filtering, not the five seeded.
    EXPECT_EQ(answer["count"], ids.size());
  }
}

}  // namespace
}  // namespace kvtest
