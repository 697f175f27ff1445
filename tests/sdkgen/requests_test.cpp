// Behaviour of the generated client, services and operation requests, seen
// through a recording HTTP client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>

#include "sdk/api_client.h"
#include "sdk/model_data_management_error.h"
#include "sdk/model_generic_error.h"
#include "sdk/model_model_error.h"

namespace sdk {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// Takes the place of the network. Do copies each request into seen and hands out the queued
// answers in the order they were added; with the queue empty it returns a bare 200 with no headers
// and no body. Tests that check only the outgoing request therefore need no Answer call.
class RecordingClient : public HttpClient {
 public:
  Expected<HttpResponse> Do(const HttpRequest& req) override {
    seen.push_back(req);
    if (answers.empty()) return HttpResponse{200, "200 OK", "HTTP/1.1", {}, ""};
    HttpResponse a = answers.front();
    answers.pop_front();
    return a;
  }
  void Answer(int code, std::string status, std::string type, std::string body) {
    HttpResponse r{code, std::move(status), "HTTP/1.1", {}, std::move(body)};
    // An empty type leaves the Content-Type header out instead of adding it empty, as for the 404
    // answer in ResultsOfEveryKind.
    if (!type.empty()) r.Header.Add("Content-Type", type);
    answers.push_back(std::move(r));
  }
  std::vector<HttpRequest> seen;
  std::deque<HttpResponse> answers;
};

class GeneratedRequestTest : public ::testing::Test {
 protected:
  GeneratedRequestTest() {
    auto cfg = NewConfiguration();
    // Must come before NewAPIClient: that call puts the default HTTP client into a configuration
    // that has none, and requests would then no longer reach http_.
    cfg->HTTPClient = http_;
    client_ = NewAPIClient(cfg);
  }

  // The path and query of the last request sent.
  std::string LastTarget() const {
    // Needs a request already sent, since back() on an empty vector is undefined. The 7 is the
    // length of "/api/v2": a URL ending in /api/v2/pools?limit=0 gives "/pools?limit=0".
    const std::string& url = http_->seen.back().URL;
    return url.substr(url.find("/api/v2") + 7);
  }

  std::shared_ptr<RecordingClient> http_ = std::make_shared<RecordingClient>();
  std::shared_ptr<APIClient> client_;
  Context ctx_ = Context::Background();
};

TEST(GeneratedClient, FillsTheHttpClientOfTheConfiguration) {
  auto cfg = NewConfiguration();
  ASSERT_EQ(cfg->HTTPClient, nullptr);
  auto client = NewAPIClient(cfg);
  // The default goes into the caller's own configuration object, and GetConfig returns that same
  // address, so the caller and the client share one configuration.
  EXPECT_EQ(cfg->HTTPClient, DefaultHttpClient());
  EXPECT_EQ(client->GetConfig(), cfg.get());

  auto own = std::make_shared<RecordingClient>();
  auto cfg2 = NewConfiguration();
  cfg2->HTTPClient = own;
  NewAPIClient(cfg2);
  EXPECT_EQ(cfg2->HTTPClient, own);

  static_assert(!std::is_copy_constructible_v<APIClient> && !std::is_move_constructible_v<APIClient>);
}

TEST_F(GeneratedRequestTest, EveryServiceRunsOnItsClient) {
  client_->PoolsApi.IndexPools(ctx_).Execute();
  client_->UsersApi.ShowCurrentUser(ctx_).Execute();
  client_->MountsApi.IndexMounts(ctx_).Execute();
  ASSERT_EQ(http_->seen.size(), 3u);
  EXPECT_THAT(http_->seen[2].URL, EndsWith("/api/v2/mounts"));
}

TEST_F(GeneratedRequestTest, SettersGiveChangedCopies) {
  const ApiIndexPoolsRequest base = client_->PoolsApi.IndexPools(ctx_);
  // Limit(0) goes out as limit=0, while a setter never called leaves no key. The sort_by values
  // are joined by a bar, escaped as %7C, and the query keys come out sorted, not in call order.
  const ApiIndexPoolsRequest named = base.Name("a").Limit(0).SortBy({"name", "id"}).Type_("tape");
  const ApiIndexPoolsRequest renamed = named.Name("b");

  // Run after both derived requests exist, so a setter that wrote into its source would show up
  // here as extra query keys.
  base.Execute();
  EXPECT_EQ(LastTarget(), "/pools");
  named.Execute();
  EXPECT_EQ(LastTarget(), "/pools?limit=0&name=a&sort_by=name%7Cid&type=tape");
  renamed.Execute();
  EXPECT_EQ(LastTarget(), "/pools?limit=0&name=b&sort_by=name%7Cid&type=tape");
}

TEST_F(GeneratedRequestTest, PathParametersFillTheirPlaceholders) {
  // The slash in t/1 becomes %2F; left raw it would split the task id into two path segments.
  client_->TaskSourcesApi.ShowTaskSource(ctx_, "t/1", "s1").Execute();
  EXPECT_EQ(LastTarget(), "/tasks/t%2F1/task_sources/s1");
  client_->UsersApi.ShowApiKey(ctx_, -42).Execute();
  EXPECT_EQ(LastTarget(), "/users/me/api_keys/-42");
}

TEST_F(GeneratedRequestTest, MissingRequiredArgumentSendsNothing) {
  struct Case {
    std::string what;
    // Reduces each call to its error, so requests with different result types fit one table. The
    // text in what is both the missing parameter and the start of the expected message.
    std::function<Status()> run;
  };
  const Case cases[] = {
      {"poolBody", [&] { return client_->PoolsApi.CreatePool(ctx_).Execute().error; }},
      {"jobId", [&] { return client_->CloudBucketsApi.SyncResultCloudBuckets(ctx_, "c").Execute().error; }},
      {"tx", [&] { return client_->PoolsApi.SyncPrimaryPool(ctx_, "p").Execute().error; }},
      {"configFile", [&] { return client_->CloudBucketsApi.UpdateConfigFileCloudBucket(ctx_, "b").Execute().error; }},
  };
  for (const Case& c : cases) {
    Status error = c.run();
    ASSERT_TRUE(error) << c.what;
    EXPECT_FALSE(error->IsAPIError());
    EXPECT_EQ(error->Text(), c.what + " is required and must be specified");
  }
  EXPECT_TRUE(http_->seen.empty());

  // A zero value is a value.
  auto result = client_->CloudBucketsApi.SyncResultCloudBuckets(ctx_, "c").JobId("").Execute();
  // An empty text passes the required check because the setter was called; it goes out as job_id=
  // with nothing after it.
  EXPECT_FALSE(result.error);
  EXPECT_EQ(LastTarget(), "/cloud_connectors/c/cloud_buckets/-/sync?job_id=");
}

TEST_F(GeneratedRequestTest, BodySlots) {
  PoolUp body;
  body.SetName("p");
  body.SetTapeIds({1, 2});
  auto created = client_->PoolsApi.CreatePool(ctx_).PoolBody(body).Execute();
  EXPECT_FALSE(created.error);
  // The fallback text keeps a request without a body apart from one whose body is empty.
  EXPECT_EQ(http_->seen.back().Body.value_or("<none>"), "{\"name\":\"p\",\"tape_ids\":[1,2]}\n");
  EXPECT_EQ(http_->seen.back().Header.Get("Content-Type"), "application/json");

  // (A JSON body ends with a newline.) The optional trigger metadata: null when absent, a JSON object when set.
  client_->TasksApi.RunTask(ctx_, "t").Execute();
  EXPECT_EQ(http_->seen.back().Body.value_or("<none>"), "null\n");
  EXPECT_EQ(http_->seen.back().Header.Get("Content-Type"), "application/json");
  client_->TasksApi.RunTask(ctx_, "t").TaskTriggerMetadata({{"b", JsonValue(1)}, {"a", JsonValue("x")}}).Execute();
  EXPECT_EQ(http_->seen.back().Body.value_or("<none>"), "{\"a\":\"x\",\"b\":1}\n");
}

TEST_F(GeneratedRequestTest, ResultsOfEveryKind) {
  http_->Answer(200, "200 OK", "application/json", R"({"id":7,"name":"p"})");
  ExecuteResult<Pool> pool = client_->PoolsApi.ShowPool(ctx_, "7").Execute();
  ASSERT_FALSE(pool.error);
  EXPECT_EQ(pool.result.GetId(), 7);
  EXPECT_EQ(pool.response->StatusCode, 200);

  http_->Answer(200, "200 OK", "application/x-yaml", "vars: 1\n");
  Reset reset;
  ExecuteResult<std::shared_ptr<File>> file = client_->SystemsApi.DownloadResetVars(ctx_).ResetForm(reset).Execute();
  ASSERT_FALSE(file.error) << file.error->Text();
  ASSERT_TRUE(file.result);
  EXPECT_EQ(file.result->ReadAll().value_or(""), "vars: 1\n");
  // The result is a named file on disk; it is deleted here so that a run leaves nothing behind.
  std::filesystem::remove(file.result->Name());
  EXPECT_EQ(http_->seen.back().Header.Get("Accept"), "application/x-yaml");

  http_->Answer(404, "404 Not Found", "", "");
  // DestroyPool has no result model: it returns only a status, and its request carries no Accept
  // header.
  ExecuteStatus destroyed = client_->PoolsApi.DestroyPool(ctx_, "7").Execute();
  ASSERT_TRUE(destroyed.error);
  EXPECT_TRUE(destroyed.error->IsAPIError());
  EXPECT_EQ(http_->seen.back().Header.Get("Accept"), "");
}

TEST_F(GeneratedRequestTest, UploadIsSharedByTheCopiesOfARequest) {
  auto file = File::CreateTemp("sdkgen-upload");
  ASSERT_TRUE(file);
  // Taken before the handle is moved into the shared pointer, because the cleanup at the end still
  // needs the name.
  std::string path = file->Name();
  ASSERT_FALSE(file->WriteAll("endpoint = x\n"));
  // Writing leaves the position at the end of the file; the rewind puts it back so that the upload
  // reads the content from the start.
  ASSERT_FALSE(file->Rewind());
  auto handle = std::make_shared<File>(std::move(*file));

  http_->Answer(200, "200 OK", "text/plain", "stored");
  auto request = client_->CloudBucketsApi.UpdateConfigFileCloudBucket(ctx_, "b").ConfigFile(handle);
  auto copy = request;
  ExecuteResult<std::string> first = request.Execute();
  ASSERT_FALSE(first.error) << first.error->Text();
  EXPECT_EQ(first.result, "stored");
  EXPECT_THAT(http_->seen.back().Body.value_or(""), HasSubstr(R"(name="config_file")"));
  EXPECT_THAT(http_->seen.back().Body.value_or(""), HasSubstr("endpoint = x"));

  // The copy holds the same handle, which the first run consumed.
  EXPECT_TRUE(copy.Execute().error);
  EXPECT_EQ(http_->seen.size(), 1u);
  std::filesystem::remove(path);
}

TEST_F(GeneratedRequestTest, ApiKeyAndErrorModelsFollowTheDescription) {
  Context keyed = ctx_.WithValue(ContextAPIKeys, APIKeys{{"BearerAuth", APIKey{"k1", "Bearer"}}});
  client_->UsersApi.SignIn(keyed).User(SignIn()).Execute();
  // The context carries a key, yet signing in sends no Authorization header. The same context
  // gives "Bearer k1" on ShowCurrentUser: prefix, space, key.
  EXPECT_EQ(http_->seen.back().Header.Get("Authorization"), "");

  http_->Answer(401, "401 Unauthorized", "application/json", R"({"error":"expired"})");
  auto denied = client_->UsersApi.ShowCurrentUser(keyed).Execute();
  EXPECT_EQ(http_->seen.back().Header.Get("Authorization"), "Bearer k1");
  ASSERT_TRUE(denied.error && denied.error->AsAPIError());
  // The status picks the error model: on this operation 401 yields GenericError and 404 yields
  // ModelError.
  const GenericError* generic = denied.error->AsAPIError()->ModelAs<GenericError>();
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(generic->GetError(), "expired");

  http_->Answer(404, "404 Not Found", "application/json", R"({"messages":["gone"]})");
  auto missing = client_->UsersApi.ShowCurrentUser(keyed).Execute();
  ASSERT_TRUE(missing.error && missing.error->AsAPIError());
  EXPECT_NE(missing.error->AsAPIError()->ModelAs<ModelError>(), nullptr);

  http_->Answer(500, "500 Internal Server Error", "application/json", R"({"detail":"down"})");
  auto failed = client_->TasksApi.PauseTask(ctx_, "t").Execute();
  ASSERT_TRUE(failed.error && failed.error->AsAPIError());
  const DataManagementError* dm = failed.error->AsAPIError()->ModelAs<DataManagementError>();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->GetDetail(), "down");
}

}  // namespace
}  // namespace sdk
