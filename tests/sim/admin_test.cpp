// The simulated server's administration area: credentials, the seeded
// records and the failure knobs.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

class SimAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("tok", "ann");
    ASSERT_EQ(server_.Start(), std::nullopt);
    client_ = std::make_unique<httplib::Client>(server_.BaseURL());
  }

  httplib::Result Get(std::string_view path, bool signed_in = true) {
    httplib::Headers headers;
    if (signed_in) headers.emplace("Authorization", "Bearer tok");
    return client_->Get(std::string(path), headers);
  }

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
    state.admin.services = nullptr;
  });
  auto logs = Get(std::string(kSimLogsPath) + "?level=%3E%3Cwarn");
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->status, 200);
  EXPECT_EQ(nlohmann::json::parse(logs->body),
            nlohmann::json::parse(R"({"count": 2, "logs": [{"msg": "a"}, {"msg": "b"}]})"));
  auto services = Get(kSimServicesPath);
  ASSERT_TRUE(services);
  EXPECT_EQ(services->body, "{}");
  ASSERT_EQ(server_.JournalFor(kSimLogsPath).size(), 1u);
  EXPECT_EQ(server_.JournalFor(kSimLogsPath)[0].query, "level=%3E%3Cwarn");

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

}  // namespace
}  // namespace kvtest
