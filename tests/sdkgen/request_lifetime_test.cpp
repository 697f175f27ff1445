// A request is a value: it still runs, on its client's configuration, after
// the service that made it and the client itself are gone, whatever order
// the caller's statements destroy them in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/api_client.h"
#include "tests/support/fake_http_client.h"

namespace sdk {
namespace {

class RequestLifetimeTest : public ::testing::Test {
 protected:
  RequestLifetimeTest() {
    auto cfg = NewConfiguration();
    cfg->HTTPClient = http_;
    cfg->AddDefaultHeader("X-Client", "one");
    client_ = NewAPIClient(cfg);
  }

  // The path and query of each request sent, and whether each carried the
  // client's default header.
  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const HttpRequest& r : http_->Requests()) {
      out.push_back(r.URL.substr(r.URL.find("/api/v2") + 7));
      EXPECT_EQ(r.Header.Get("X-Client"), "one") << r.URL;
    }
    return out;
  }

  std::shared_ptr<kv::test::FakeHttpClient> http_ = std::make_shared<kv::test::FakeHttpClient>();
  std::shared_ptr<APIClient> client_;
  const Context ctx_ = Context::Background();
};

TEST_F(RequestLifetimeTest, OutlivesTheServiceThatMadeIt) {
  // The service is a temporary, gone at the end of the statement.
  const ApiShowTaskRequest from_temporary = TasksApiService(client_.get()).ShowTask(ctx_, "t1");

  // The service is on the heap and deleted before the request is set or run.
  auto heap = std::make_unique<TasksApiService>(client_.get());
  const ApiIndexTasksRequest from_deleted = heap->IndexTasks(ctx_);
  heap.reset();

  EXPECT_FALSE(from_temporary.Execute().error);
  EXPECT_FALSE(from_deleted.All(true).Execute().error);
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/tasks/t1", "/tasks?all=true"}));
}

TEST_F(RequestLifetimeTest, RequestsAndServicesOutliveTheClient) {
  const ApiShowTaskRequest request = client_->TasksApi.ShowTask(ctx_, "t1");
  const TasksApiService member_copy = client_->TasksApi;
  const TasksApiService made = TasksApiService(client_.get());
  const std::weak_ptr<APIClient> gone = client_;
  client_.reset();
  ASSERT_TRUE(gone.expired());

  EXPECT_FALSE(request.Execute().error);
  EXPECT_FALSE(member_copy.ShowTask(ctx_, "t2").Execute().error);
  EXPECT_FALSE(made.IndexTasks(ctx_).Limit(3).Execute().error);
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/tasks/t1", "/tasks/t2", "/tasks?limit=3"}));
}

}  // namespace
}  // namespace sdk
