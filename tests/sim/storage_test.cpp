// Storage area of the simulated server: the pool list with its exact name
// and type filters, each kind of record shown by id or by name, the 404
// record for unknown names, and answers injected for the next call.
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/fake/sim_server.h"

namespace kvtest {
namespace {

// Fills the simulated server with a few pools, a container, a cloud connector and a NAS, then
// compares whole answers as text. Records are added before the server starts, and the Get helper
// folds status and body into one string, so one comparison covers both. The tests go through list
// filters, lookup by id or name, refused credentials and injected answers.
class StorageRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pools 1 and 2 share a name and differ in type, while 1 and 3 share a type and have names
    // that differ only in case. A filter that ignored case or dropped one condition would return a
    // wrong id list.
    server_.AddPool({1, "p", "primary", "tape"});
    server_.AddPool({2, "p", "offline_archive", "tape"});
    server_.AddPool({3, "P", "primary", "nas"});
    server_.AddContainer({10, "my cont"});
    server_.AddCloudConnector({20, "k"});
    // This id is 2 to the power of 32, so storing it in 32 bits would lose it.
    server_.AddNas({4294967296, "n"});
    server_.AddToken("tok", "u");
    ASSERT_EQ(server_.Start(), std::nullopt);
  }

  // "STATUS BODY" of a GET.
  std::string Get(const std::string& target, const std::string& token = "tok") {
    httplib::Client client(server_.BaseURL());
    // Targets go out as written, which leaves the decoding of %20 and + to the server.
    client.set_url_encode(false);
    auto answer = client.Get(target, {{"Authorization", "Bearer " + token}});
    if (!answer) return "no answer";
    return std::to_string(answer->status) + " " + answer->body;
  }

  SimServer server_;
};

TEST_F(StorageRoutes, PoolListFiltersOnExactNameAndType) {
  auto ids = [&](const std::string& query) {
    std::string answer = Get("/api/v2/pools" + query);
    // Any other answer is returned whole, so a failed comparison shows its status and body.
    if (!answer.starts_with("200 ")) return answer;
    auto json = nlohmann::json::parse(answer.substr(4));
    std::string text = "count=" + std::to_string(json["count"].get<int>()) + ":";
    for (const auto& pool : json["pools"]) text.append(" ").append(std::to_string(pool["id"].get<int>()));
    return text;
  };
  EXPECT_EQ(ids(""), "count=3: 1 2 3");
  EXPECT_EQ(ids("?name=p&type=primary"), "count=1: 1");
  EXPECT_EQ(ids("?name=p"), "count=2: 1 2");
  EXPECT_EQ(ids("?type=primary"), "count=2: 1 3");
  // An empty name still filters and matches no pool; if it were ignored, pools 1 and 3 would be
  // listed.
  EXPECT_EQ(ids("?name=&type=primary"), "count=0:");
  EXPECT_EQ(ids("?name=P&type=Primary"), "count=0:");
}

TEST_F(StorageRoutes, RecordsAreShownByIdOrName) {
  EXPECT_EQ(Get("/api/v2/pools/2"),
            R"(200 {"comment":"pool p","content":"tape","id":2,"name":"p","storage_id":1,"type":"offline_archive"})");
  EXPECT_EQ(Get("/api/v2/pools/P").substr(0, 4), "200 ");
  EXPECT_EQ(Get("/api/v2/containers/my%20cont"),
            R"(200 {"comment":"","id":10,"last_update":"2024-01-02T03:04:05Z","name":"my cont","primary_id":"1"})");
  EXPECT_EQ(Get("/api/v2/containers/10"), Get("/api/v2/containers/my%20cont"));
  EXPECT_EQ(Get("/api/v2/cloud_connectors/k"), R"(200 {"id":20,"name":"k"})");
  EXPECT_EQ(Get("/api/v2/nas/4294967296"), R"(200 {"id":4294967296,"name":"n"})");

  EXPECT_EQ(Get("/api/v2/pools/9"), R"(404 {"messages":["Couldn't find Pool with 'id'=9"]})");
  // A plus sign in a path stays a plus sign; only %20 finds the name with a space.
  EXPECT_EQ(Get("/api/v2/containers/my+cont"), R"(404 {"messages":["Couldn't find Container with 'id'=my+cont"]})");
  EXPECT_EQ(Get("/api/v2/cloud_connectors/x"), R"(404 {"messages":["Couldn't find CloudConnector with 'id'=x"]})");
  EXPECT_EQ(Get("/api/v2/nas/x"), R"(404 {"messages":["Couldn't find Nas with 'id'=x"]})");
}

TEST_F(StorageRoutes, RefuseCallsWithoutValidCredentials) {
  for (const std::string target : {"/api/v2/pools", "/api/v2/pools/1", "/api/v2/containers/10",
                                   "/api/v2/cloud_connectors/20", "/api/v2/nas/n"}) {
    EXPECT_EQ(Get(target, "wrong"), R"(401 {"error":"Invalid access token."})") << target;
  }
}

TEST_F(StorageRoutes, InjectedAnswersReplaceTheNextMatchingCallOnly) {
  // Answers for one route queue up in the order given: 500, then 422, then normal service. The {}
  // matches the id segment, and the pool call between them uses up neither.
  server_.FailNext("GET", "/api/v2/containers/{}", 500, R"({"messages":["boom"]})");
  server_.FailNext("GET", "/api/v2/containers/{}", 422, R"({"messages":["again"]})");
  EXPECT_EQ(Get("/api/v2/pools/1").substr(0, 4), "200 ");  // another route
  EXPECT_EQ(Get("/api/v2/containers/10"), R"(500 {"messages":["boom"]})");
  EXPECT_EQ(Get("/api/v2/containers/10"), R"(422 {"messages":["again"]})");
  EXPECT_EQ(Get("/api/v2/containers/10").substr(0, 4), "200 ");
  // The journal keeps the injected calls too.
  EXPECT_EQ(server_.JournalFor("/api/v2/containers/10").size(), 3u);
}

}  // namespace
}  // namespace kvtest
