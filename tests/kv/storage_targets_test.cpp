// Storage targets resolved against the simulated server, and the source and
// destination rules over them: which calls each target makes, what the
// filled records hold, which destination pattern accepts a destination, the
// workflow type, the target types and the exact bodies sent, and the exit
// messages of refused arguments.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/api_client.h"
#include "src/tasks/targets/expectations.h"
#include "src/tasks/targets/sources_and_destination.h"
#include "src/tasks/targets/target.h"
#include "src/tasks/targets/target_body.h"
#include "src/tasks/targets/target_kind.h"
#include "src/tasks/targets/workflow_type.h"
#include "tests/fake/sim_server.h"

namespace kv::tasks {
namespace {

using Args = std::vector<std::string>;

// The JSON that container 10, added in SetUp as "c", takes inside a larger record. The expected
// bodies below splice it in whole, so its id, name and key order must match what the client writes
// for that container. Rows about "c2" spell out their own copy with id 11.
constexpr const char* kContainerC =
    R"({"comment":"","id":10,"last_update":"2024-01-02T03:04:05Z","name":"c","primary_id":"1"})";

// Fixture for tests that resolve storage texts through the real client against a simulated server,
// then compare both the result and the requests made. GoogleTest builds a new fixture for each
// test, so each one starts with the same pools, containers and connectors and its own journal.
// Within one test the journal keeps growing until ClearJournal, so tests that check several texts
// clear it between them.
class StorageTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ids and names given here are repeated in the expected calls and records: a query may
    // name a pool by number (pool=3 is "off") or by name (pool=arch is id 2). Changing an id here
    // means changing the tables below.
    server_.AddPool({1, "prim", "primary", "tape"});
    server_.AddPool({2, "arch", "active_archive", "tape"});
    server_.AddPool({3, "off", "offline_archive", "tape"});
    // Primary like "prim" but with other content, so that two primary pools can differ in content
    // alone: it gives the type primary_nas, and as a second source beside "prim" it is refused
    // with "mismatch pool content".
    server_.AddPool({4, "prim2", "primary", "nas"});
    // The counterpart of "off": the same pool type with cloud content instead of tape, for the
    // mismatch between two sources on secondary pools.
    server_.AddPool({5, "offcloud", "offline_archive", "cloud"});
    // Neither primary nor an archive. As a destination it gets an empty target type, yet the
    // second pattern still accepts it and the workflow is offline_archive.
    server_.AddPool({6, "odd", "scratch", "disk"});
    // A pool that is not primary does not hide the container of its name.
    server_.AddPool({7, "c", "offline_archive", "tape"});
    server_.AddContainer({10, "c"});
    server_.AddContainer({11, "c2"});
    server_.AddCloudConnector({20, "conn"});
    // The id is 2 to the power of 32, one more than 32 unsigned bits can hold. It comes back
    // unchanged in parent_storage_id only if the id stays 64 bits wide all the way from the answer
    // to the body sent.
    server_.AddNas({4294967296, "nas"});
    server_.AddToken("tok", "u");
    // Start gives back an error or nothing, so false means the server runs. A fatal failure in
    // SetUp makes GoogleTest skip the test body, so no test talks to a server that did not start.
    ASSERT_FALSE(server_.Start());
    // The server's address and the token travel in the context, not in the client, which is built
    // from a default configuration. Each call that is to reach this server must therefore be given
    // ctx_.
    ctx_ = sdk::Context::Background()
               .WithValue(sdk::ContextServerVariables, sdk::ServerVariables{{"url", server_.BaseURL()}})
               .WithValue(sdk::ContextAccessToken, std::string("tok"));
  }

  // Hands out a raw pointer; client_ keeps ownership and lives as long as the fixture, so a
  // StorageServices must not be kept beyond the test.
  StorageServices Storage() const { return StorageServices(client_.get()); }

  // The requests made, as "METHOD target", after the server's prefix.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const auto& request : server_.Journal()) {
      std::string target = request.target;
      // "/api/v2" is seven characters, so the slash after it stays: "/api/v2/pools/3" becomes
      // "/pools/3". The query string is kept, which lets the tests tell a pool list filtered by
      // name from a read of a single pool.
      if (target.starts_with("/api/v2")) target.erase(0, 7);
      calls.push_back(request.method + " " + target);
    }
    return calls;
  }

  // One helper for sources and destinations alike. The status holds an error on failure and is
  // empty on success, which is why the tests write ASSERT_FALSE where parsing must succeed.
  template <TargetRecord T>
  sdk::Status Parse(const std::string& text, T& target) {
    return ParseTarget(ctx_, Storage(), text, target);
  }

  // Members are destroyed in reverse order, so the context and the client go before the server
  // they talk to.
  kvtest::SimServer server_;
  std::shared_ptr<sdk::APIClient> client_ = sdk::NewAPIClient(sdk::NewConfiguration());
  sdk::Context ctx_;
};

// A record that cannot be written turns into a text that equals no expected JSON, so it shows up
// as an ordinary mismatch with the row named instead of ending the test.
std::string Json(const auto& record) { return record.MarshalJSON().value_or("<unwritable>"); }

// The pool in the query is read first and the storage name looked up second. As "prim" is itself a
// primary pool, the lookup overwrites pool 3 in the record.
TEST_F(StorageTargets, PoolQueryIsShownFirstThenThePrimaryPoolReplacesIt) {
  sdk::TaskSource source;
  ASSERT_FALSE(Parse("kal://prim/x?pool=3", source));
  EXPECT_EQ(Calls(), (Args{"GET /pools/3", "GET /pools?name=prim&type=primary"}));
  EXPECT_EQ(source.GetPool().GetName(), "prim");
  // A primary pool was found under the name, so the container of that name is not asked for: the
  // calls above end with the pool list.
  EXPECT_FALSE(source.HasContainer());
  // The node path keeps the query as it was typed, even though the pool it names was replaced.
  EXPECT_EQ(source.GetNodePaths(), Args{"kal://prim/x?pool=3"});
}

TEST_F(StorageTargets, TextsWithoutStorageNameAskNothing) {
  // Most of these lack a storage name in one form or another. The last one has the name "cont" but
  // an empty pool value, and it too is refused before a request is made.
  for (const std::string text : {"kal:cont/x", "", "///", "?pool=3", "kal-cloud:x", "cont/x?pool="}) {
    sdk::TaskDestination destination;
    EXPECT_TRUE(Parse(text, destination)) << text;
    EXPECT_FALSE(destination.HasNodePath()) << text;
  }
  // Checked once after the loop without clearing the journal, so a request made for any one of the
  // texts would show here.
  EXPECT_EQ(Calls(), Args{});
}

TEST_F(StorageTargets, ResolutionFillsTheRecord) {
  struct Case {
    std::string text;
    Args calls;
    // Left empty, it means that only the calls of the row are checked, as for "c2/dir/a b".
    std::string record;  // the destination record's JSON form, or the error
  } cases[] = {
      {"kal://c/x?pool=3",
       {"GET /pools/3", "GET /pools?name=c&type=primary", "GET /containers/c"},
       std::string(R"({"container":)") + kContainerC +
           R"(,"node_path":"kal://c/x?pool=3","pool":{"comment":"pool off","content":"tape","id":3,"name":"off",)"
           R"("storage_id":1,"type":"offline_archive"}})"},
      {"c2/dir/a b", {"GET /pools?name=c2&type=primary", "GET /containers/c2"}, ""},
      {"kal-cloud://conn",
       {"GET /cloud_connectors/conn"},
       R"({"node_path":"kal-cloud://conn","parent_storage_id":20,"type":"cloud"})"},
      {"kal-cloud://conn/", {"GET /cloud_connectors/conn"},
       R"({"node_path":"kal-cloud://conn/","parent_storage_id":20,"storage_name":"","type":"cloud"})"},
      {"kal-nas://nas/sh%20are/x?pool=prim2",
       {"GET /pools/prim2", "GET /nas/nas"},
       R"({"node_path":"kal-nas://nas/sh%20are/x?pool=prim2","parent_storage_id":4294967296,"pool":{"comment":)"
       R"("pool prim2","content":"nas","id":4,"name":"prim2","storage_id":1,"type":"primary"},)"
       R"("storage_name":"sh are","type":"nas"})"},
      {"s3://b/x", {}, R"({"node_path":"s3://b/x"})"},
      {"c1:data/x?pool=1", {"GET /pools/1"},
       R"({"node_path":"c1:data/x?pool=1","pool":{"comment":"pool prim","content":"tape","id":1,"name":"prim",)"
       R"("storage_id":1,"type":"primary"}})"},
      // Unknown names fail with the server's own message.
      {"kal://nope/x", {"GET /pools?name=nope&type=primary", "GET /containers/nope"},
       "error: Couldn't find Container with 'id'=nope"},
      {"kal://c/x?pool=99", {"GET /pools/99"}, "error: Couldn't find Pool with 'id'=99"},
      {"kal-nas://other/s", {"GET /nas/other"}, "error: Couldn't find Nas with 'id'=other"},
      // An escaped byte below 128 cannot be read back as a host.
      {"kal://a%2Fb/x", {}, R"(error: parse "kal://a%2Fb/x": invalid URL escape "%2F")"},
  };
  for (const auto& c : cases) {
    // Without this the calls of earlier rows would be counted with those of this one.
    server_.ClearJournal();
    sdk::TaskDestination destination;
    auto error = Parse(c.text, destination);
    // Compared for failing rows too: an unknown pool in the query ends the target after one call,
    // and a host that cannot be parsed makes none.
    EXPECT_EQ(Calls(), c.calls) << c.text;
    if (c.record.empty()) continue;
    // Folds both outcomes into one text, so a row that expects a record fails with the error's
    // message when parsing fails, and the other way round.
    EXPECT_EQ(error ? "error: " + error->Text() : Json(destination), c.record) << c.text;
  }
}

// Each part scripts one answer for the next matching request and then checks how far the
// resolution went. The journal is cleared between parts so that each list of calls starts afresh.
TEST_F(StorageTargets, FailuresEndTheTargetAtOnce) {
  // A failing pool list: no container lookup.
  server_.FailNext("GET", "/api/v2/pools", 500, R"({"messages":["database down"]})");
  sdk::TaskSource source;
  auto error = Parse("kal://c/x", source);
  ASSERT_TRUE(error);
  EXPECT_EQ(Calls(), Args{"GET /pools?name=c&type=primary"});

  // A pool list counting one pool but listing none: the container is looked
  // up, nothing indexes the empty list.
  server_.ClearJournal();
  // A 200 answer whose count and list disagree. The lookup has to go by the list itself: trusting
  // the count of 1 would read the first element of an empty list.
  server_.FailNext("GET", "/api/v2/pools", 200, R"({"count":1,"pools":[]})");
  sdk::TaskSource fallback;
  ASSERT_FALSE(Parse("kal://c/x", fallback));
  EXPECT_EQ(Calls(), (Args{"GET /pools?name=c&type=primary", "GET /containers/c"}));
  EXPECT_EQ(fallback.GetContainer().GetName(), "c");
  // The count alone must not leave a pool in the record.
  EXPECT_FALSE(fallback.HasPool());

  // A failing pool query: no node path, no resolution.
  server_.ClearJournal();
  // This scripts the read of a single pool, where the parts above script the list at
  // "/api/v2/pools".
  server_.FailNext("GET", "/api/v2/pools/{}", 404, R"({"messages":["gone"]})");
  sdk::TaskDestination destination;
  error = Parse("kal://c/x?pool=3", destination);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text(), "gone");
  // The pool query is handled before the node path is set, so a failure there leaves the
  // destination without one.
  EXPECT_FALSE(destination.HasNodePath());
  EXPECT_EQ(Calls(), Args{"GET /pools/3"});
}

// Which destination pattern of the first source's expectations accepts the
// destination (1-based), 0 for none.
int AcceptingPattern(const TaskTargets& targets) {
  // The expectations come from the first source only; the other sources do not change which
  // destinations are allowed.
  auto patterns = GetExpectations(targets.sources.front()).destinations;
  if (!patterns || !targets.destination) return 0;
  for (size_t i = 0; i < patterns->size(); ++i) {
    // CheckExpectation gives back a complaint, or nothing when the destination fits. The first
    // fitting pattern wins, so the order of the patterns decides the number: index 0 is reported
    // as 1, which keeps 0 free for "none".
    if (!CheckExpectation(*targets.destination, (*patterns)[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

TEST_F(StorageTargets, KindsOfFirstSourceAndDestination) {
  struct Case {
    Args args;
    int pattern;
    std::string workflow, source_type, destination_type;
    // An empty destination_body also tells the loop that the row expects no destination at all. An
    // empty destination_type does not: the "odd" pool row has a destination whose type is empty.
    std::string source_body, destination_body;  // destination "" when none
  } cases[] = {
      {{"kal://c/dir", "kal://prim/x"}, 1, "active_archive", "container", "primary_tape",
       std::string(R"({"container":)") + kContainerC + R"(,"node_paths":["kal://c/dir"],"type":"container"})",
       R"({"node_path":"kal://prim/x","pool_id":1,"type":"primary_tape"})"},
      // Secondary pools are named in the query.
      {{"c/dir", "kal://c/y?pool=arch"}, 2, "active_archive", "container", "secondary_tape",
       std::string(R"({"container":)") + kContainerC + R"(,"node_paths":["kal://c/dir"],"type":"container"})",
       std::string(R"({"container":)") + kContainerC +
           R"(,"node_path":"kal://c/y?pool=arch","pool_id":2,"type":"secondary_tape"})"},
      {{"c/dir", "s3://b/y?pool=off"}, 3, "offline_archive", "container", "secondary_tape",
       std::string(R"({"container":)") + kContainerC + R"(,"node_paths":["kal://c/dir"],"type":"container"})",
       R"({"node_path":"s3://b/y?pool=off","pool_id":3,"type":"secondary_tape"})"},
      {{"kal://prim/x", "kal://c/y"}, 1, "active_archive", "primary_tape", "container",
       R"({"node_paths":["kal://prim/x"],"pool_id":1,"type":"primary_tape"})",
       std::string(R"({"container":)") + kContainerC + R"(,"node_path":"kal://c/y","type":"container"})"},
      {{"kal://prim/x", "kal://prim2/y"}, 2, "data_migration", "primary_tape", "primary_nas",
       R"({"node_paths":["kal://prim/x"],"pool_id":1,"type":"primary_tape"})",
       R"({"node_path":"kal://prim2/y","pool_id":4,"type":"primary_nas"})"},
      {{"kal://prim/x", "kal://c2/y?pool=3"}, 1, "active_archive", "primary_tape", "secondary_tape",
       R"({"node_paths":["kal://prim/x"],"pool_id":1,"type":"primary_tape"})",
       R"({"container":{"comment":"","id":11,"last_update":"2024-01-02T03:04:05Z","name":"c2","primary_id":"1"},)"
       R"("node_path":"kal://c2/y?pool=3","pool_id":3,"type":"secondary_tape"})"},
      {{"kal://prim/x", "s3://b/y?pool=odd"}, 2, "offline_archive", "primary_tape", "",
       R"({"node_paths":["kal://prim/x"],"pool_id":1,"type":"primary_tape"})",
       R"({"node_path":"s3://b/y?pool=odd","pool_id":6,"type":""})"},
      {{"kal://prim/a", "kal://prim/b", "kal-nas://nas/share/y"}, 3, "data_migration", "primary_tape", "nas",
       R"({"node_paths":["kal://prim/a"],"pool_id":1,"type":"primary_tape"})",
       R"({"node_path":"kal-nas://nas/share/y","parent_storage_id":4294967296,"storage_name":"share","type":"nas"})"},
      // A container on a secondary pool is judged as that pool.
      {{"kal://c/x?pool=3", "kal://c2/y"}, 1, "offline_archive", "secondary_tape", "container",
       std::string(R"({"container":)") + kContainerC + R"(,"node_paths":["kal://c/x?pool=3"],"pool_id":3,)" +
           R"("type":"secondary_tape"})",
       R"({"container":{"comment":"","id":11,"last_update":"2024-01-02T03:04:05Z","name":"c2","primary_id":"1"},)"
       R"("node_path":"kal://c2/y","type":"container"})"},
      {{"kal://c/x?pool=3", "kal://prim2/y"}, 2, "offline_archive", "secondary_tape", "primary_nas",
       std::string(R"({"container":)") + kContainerC + R"(,"node_paths":["kal://c/x?pool=3"],"pool_id":3,)" +
           R"("type":"secondary_tape"})",
       R"({"node_path":"kal://prim2/y","pool_id":4,"type":"primary_nas"})"},
      {{"kal://c/x?pool=3", "s3://b/y?pool=off"}, 3, "offline_archive", "secondary_tape", "secondary_tape",
       std::string(R"({"container":)") + kContainerC + R"(,"node_paths":["kal://c/x?pool=3"],"pool_id":3,)" +
           R"("type":"secondary_tape"})",
       R"({"node_path":"s3://b/y?pool=off","pool_id":3,"type":"secondary_tape"})"},
      {{"kal-cloud://conn/bucket/x", "kal://prim/y"}, 1, "data_migration", "cloud", "primary_tape",
       R"({"node_paths":["kal-cloud://conn/bucket/x"],"parent_storage_id":20,"storage_name":"bucket","type":"cloud"})",
       R"({"node_path":"kal://prim/y","pool_id":1,"type":"primary_tape"})"},
      {{"kal-cloud://conn/bucket/x", "kal-nas://nas/share"}, 2, "data_migration", "cloud", "nas",
       R"({"node_paths":["kal-cloud://conn/bucket/x"],"parent_storage_id":20,"storage_name":"bucket","type":"cloud"})",
       R"({"node_path":"kal-nas://nas/share","parent_storage_id":4294967296,"storage_name":"share","type":"nas"})"},
      // No destination: every argument is a source.
      {{"kal://c/a?pool=arch", "kal://c/b?pool=2"}, 0, "active_archive", "secondary_tape", "",
       std::string(R"({"container":)") + kContainerC + R"(,"node_paths":["kal://c/a?pool=arch"],"pool_id":2,)" +
           R"("type":"secondary_tape"})",
       ""},
      {{"s3://b/x", "s3://b/y"}, 0, "", "", "", R"({"node_paths":["s3://b/x"],"type":""})", ""},
  };
  for (const auto& c : cases) {
    const std::string row = ::testing::PrintToString(c.args);
    auto targets = GetSourcesAndDestinations(ctx_, Storage(), c.args);
    // Fatal, because the checks below read the first source, which exists only when the arguments
    // were accepted.
    ASSERT_TRUE(targets) << row << ": " << targets.error().message;
    EXPECT_EQ(AcceptingPattern(*targets), c.pattern) << row;
    EXPECT_EQ(GetWorkflowType(*targets), c.workflow) << row;
    EXPECT_EQ(GetTargetType(targets->sources.front()), c.source_type) << row;
    EXPECT_EQ(Json(ToSourceUp(targets->sources.front())), c.source_body) << row;
    EXPECT_EQ(targets->destination.has_value(), !c.destination_body.empty()) << row;
    if (targets->destination) {
      EXPECT_EQ(GetTargetType(*targets->destination), c.destination_type) << row;
      EXPECT_EQ(Json(ToDestinationUp(*targets->destination)), c.destination_body) << row;
    } else {
      // With no destination, the last argument must have stayed among the sources and not been
      // dropped.
      EXPECT_EQ(targets->sources.size(), c.args.size()) << row;
    }
  }
}

TEST_F(StorageTargets, RefusedArgumentsStopAtTheFirstFailure) {
  struct Case {
    Args args;
    std::string message;
    Args calls;  // the targets of every call made
  } cases[] = {
      {{"kal://c/x", "kal://c2/y"},
       "Unexpected DESTINATION 'kal://c2/y': mismatch destination (one of [missing pool missing pool missing pool])",
       {"/pools?name=c&type=primary", "/containers/c", "/pools?name=c2&type=primary", "/containers/c2"}},
      {{"kal://c/x", "kal://c2/y", "kal://prim/z"},
       "Unexpected SOURCE 'kal://c2/y': mismatch container id",
       {"/pools?name=c&type=primary", "/containers/c", "/pools?name=c2&type=primary", "/containers/c2"}},
      {{"kal://prim/x", "kal://c/y", "kal://prim/z"},
       "Unexpected SOURCE 'kal://c/y': missing pool",
       {"/pools?name=prim&type=primary", "/pools?name=c&type=primary", "/containers/c"}},
      {{"kal://prim/x", "kal://prim2/y", "kal://c/z"},
       "Unexpected SOURCE 'kal://prim2/y': mismatch pool content",
       {"/pools?name=prim&type=primary", "/pools?name=prim2&type=primary"}},
      {{"kal://c/x?pool=3", "kal://c/y?pool=5", "kal://c2/z"},
       "Unexpected SOURCE 'kal://c/y?pool=5': mismatch pool content",
       {"/pools/3", "/pools?name=c&type=primary", "/containers/c", "/pools/5", "/pools?name=c&type=primary",
        "/containers/c"}},
      {{"kal-cloud://conn", "kal://prim/x"}, "Unexpected SOURCE 'kal-cloud://conn': missing storage",
       {"/cloud_connectors/conn"}},
      {{"kal://nope/x", "kal://prim/y"}, "Can't parse SOURCE 'kal://nope/x': Couldn't find Container with 'id'=nope",
       {"/pools?name=nope&type=primary", "/containers/nope"}},
      {{"//a b/x", "kal://prim/y"}, R"(Can't parse SOURCE '//a b/x': parse "kal://a%20b/x": invalid URL escape "%20")",
       {}},
      {{"kal:cont/x", "kal://prim/y"}, R"(Can't parse SOURCE 'kal:cont/x': parse "kal:cont/x": missing storage name)",
       {}},
      // The argument as given: its password is masked where the message is
      // written (MessageText).
      {{"kal://u:S3CRET@c h/x", "kal://prim/y"},
       R"(Can't parse SOURCE 'kal://u:S3CRET@c h/x': parse "kal://u:S3CRET@c h/x": invalid character " " in host name)",
       {}},
      {{"kal://c/x", "kal://nope/y"}, "Can't parse DESTINATION 'kal://nope/y': Couldn't find Container with 'id'=nope",
       {"/pools?name=c&type=primary", "/containers/c", "/pools?name=nope&type=primary", "/containers/nope"}},
      {{"kal://prim/x", "///"}, R"(Can't parse DESTINATION '///': parse "kal://": missing storage name)",
       {"/pools?name=prim&type=primary"}},
      // A lone source whose kind needs a destination: refused after it was
      // resolved, before anything is made.
      {{"kal://c/x"}, "Required DESTINATION not set", {"/pools?name=c&type=primary", "/containers/c"}},
      {{"kal-nas://nas/share"}, "Required DESTINATION not set", {"/nas/nas"}},
  };
  for (const auto& c : cases) {
    const std::string row = ::testing::PrintToString(c.args);
    server_.ClearJournal();
    auto targets = GetSourcesAndDestinations(ctx_, Storage(), c.args);
    // Fatal, since the error read below exists only when the arguments were refused.
    ASSERT_FALSE(targets) << row;
    EXPECT_EQ(targets.error().message, c.message) << row;
    // Holds for every row, including those where the server did not know the name: a wrong
    // argument counts as a usage failure however it was found out.
    EXPECT_EQ(targets.error().kind, cli::Failure::Kind::kUsage) << row;
    Args calls;
    // "GET " is four characters. A call with a longer method would keep part of it or a leading
    // space, and so would still not match the expected target.
    for (const auto& call : Calls()) calls.push_back(call.substr(4));  // drop "GET "
    EXPECT_EQ(calls, c.calls) << row;
  }
}

}  // namespace
}  // namespace kv::tasks
