/*
 * Runs operation descriptors through RunOperationFor against a fake HTTP client and checks both
 * directions: how arguments become a URL, headers and body, and how an answer becomes a result or
 * an error. The fixture's wire object supplies the answers and records the requests, so a test
 * sets an answer before the run and inspects the recorded request after it. Errors come in two
 * kinds: API errors, which carry status, body and perhaps a decoded model, and plain ones for
 * calls that stop before sending.
 */
#include "sdk/core/operation.h"

#include <gtest/gtest.h>

#include "tests/sdk/job_model.h"
#include "tests/support/fake_http_client.h"

namespace sdk::internal {
namespace {

using testing_models::Job;
// Adds nothing to Job but is a distinct type, which lets a test tell which entry of the error
// table was used.
struct Problem : Job {};

constexpr std::string_view kJson[] = {"application/json"};
const ErrorModelEntry kNotFound[] = {{404, &ReadErrorModel<Job>}};
// Code 0 is the default entry, used when no exact code matches: 422 yields a Job, while 400 yields
// a Problem.
const ErrorModelEntry kWithDefault[] = {{422, &ReadErrorModel<Job>}, {0, &ReadErrorModel<Problem>}};

const OperationDescriptor kShow{.service = "PoolsApiService",
                                .name = "ShowPool",
                                .method = "GET",
                                .path = "/pools/{pool_id}",
                                .content_types = {},
                                .accepts = kJson,
                                .api_key = true,
                                .error_models = kNotFound};
// Has no error models, so a failure carries only status and body. Args fills pool_id and not
// nas_id, so tests using this descriptor look at the answer and not at the URL.
const OperationDescriptor kDestroy{.service = "NasApiService",
                                   .name = "DestroyNas",
                                   .method = "DELETE",
                                   .path = "/nas/{nas_id}",
                                   .content_types = {},
                                   .accepts = {},
                                   .api_key = true,
                                   .error_models = {}};
const OperationDescriptor kRun{.service = "TasksApiService",
                               .name = "RunTask",
                               .method = "PUT",
                               .path = "/tasks/{task_id}/action/run",
                               .content_types = kJson,
                               .accepts = kJson,
                               .api_key = false,
                               .error_models = kWithDefault,
                               .body_declared = true};

class OperationTest : public ::testing::Test {
 protected:
  // Must stay declared before wire and client, since members are initialized in declaration order
  // and both of those are built from it.
  std::shared_ptr<Configuration> cfg = [] {
    auto c = NewConfiguration();
    c->HTTPClient = std::make_shared<kv::test::FakeHttpClient>();
    return c;
  }();
  // Refers to the object that cfg owns, so the HTTPClient in cfg must stay a FakeHttpClient and
  // must not be replaced during a test.
  kv::test::FakeHttpClient& wire = static_cast<kv::test::FakeHttpClient&>(*cfg->HTTPClient);
  APIClientBase client{cfg};
  Context ctx = Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", "http://srv"}});

  OperationArgs Args(std::string id) {
    OperationArgs a;
    a.ctx = ctx;
    a.path_params = {{"pool_id", std::move(id)}};
    return a;
  }
};

TEST_F(OperationTest, AddressPathAndQuery) {
  auto a = Args("a/b c");
  // The query comes out sorted by key, not in the order given here, and an empty value is still
  // sent as "name=".
  a.query = {{"limit", "0"}, {"sort_by", "name|id"}, {"name", ""}};
  RunOperationFor<Job>(client, kShow, a);
  RunOperationFor<Job>(client, kShow, Args(".."));
  RunOperationFor<Job>(client, kShow, Args(""));
  ASSERT_EQ(wire.Requests().size(), 3u);
  // The slash in the id is encoded as %2F, so "a/b c" remains a single path segment.
  EXPECT_EQ(wire.Requests()[0].URL, "http://srv/api/v2/pools/a%2Fb%20c?limit=0&name=&sort_by=name%7Cid");
  // The dots are encoded so that the id does not appear as a literal step to the parent path.
  EXPECT_EQ(wire.Requests()[1].URL, "http://srv/api/v2/pools/%2E%2E");
  EXPECT_EQ(wire.Requests()[2].URL, "http://srv/api/v2/pools/");
  EXPECT_EQ(wire.Requests()[0].Header.Get("Accept"), "application/json");
  EXPECT_EQ(wire.Requests()[0].Header.Values("Content-Type"), nullptr);
  EXPECT_FALSE(wire.Requests()[0].Body.has_value());
}

TEST_F(OperationTest, RequiredArgumentAndAddressFailure) {
  auto a = Args("1");
  // A non-empty name here makes the run stop with a plain error before anything is sent, which is
  // why there is no response either.
  a.missing_required = "nasBody";
  auto out = RunOperationFor<Job>(client, kShow, a);
  ASSERT_TRUE(out.error.has_value());
  EXPECT_FALSE(out.error->IsAPIError());
  EXPECT_EQ(out.error->Text(), "nasBody is required and must be specified");
  EXPECT_EQ(out.response, nullptr);
  EXPECT_TRUE(wire.Requests().empty());

  // missing_required is still set in these arguments, yet the server index error is the one
  // reported: the address is resolved before required arguments are checked.
  a.ctx = ctx.WithValue(ContextServerIndex, 4);
  out = RunOperationFor<Job>(client, kShow, a);
  ASSERT_TRUE(out.error->IsAPIError());
  EXPECT_EQ(out.error->Text(), "Index 4 out of range 0");
  EXPECT_TRUE(out.error->AsAPIError()->Body().empty());
  EXPECT_FALSE(out.error->AsAPIError()->Model().has_value());
  // No answer was received, so this API error has status 0 and an empty status text.
  EXPECT_EQ(out.error->AsAPIError()->StatusCode(), 0);
  EXPECT_EQ(out.error->AsAPIError()->Status(), "");
  EXPECT_TRUE(wire.Requests().empty());
}

TEST_F(OperationTest, ErrorModels) {
  struct Case {
    const char* name;
    const OperationDescriptor& op;
    int code;
    std::string type, body;
    std::string want_text;
    const char* model;  // "job", "problem", or nullptr
  };
  // A declared status with an empty body still gives a model, just an empty one. With an HTML body
  // the model cannot be read, and the error text then names that problem instead of the status.
  const Case cases[] = {
      {"declared status, JSON body", kShow, 404, "application/json", "{\"id\":\"gone\"}", "404 Not Found", "job"},
      {"declared status, empty body: empty model", kShow, 404, "", "", "404 Not Found", "job"},
      {"declared status, HTML body", kShow, 404, "text/html", "<p>no</p>", "undefined response type", nullptr},
      {"undeclared status", kShow, 500, "application/json", "{}", "500 Internal Server Error", nullptr},
      {"300 is an error", kShow, 300, "", "", "300 Multiple Choices", nullptr},
      {"no error models", kDestroy, 404, "application/json", "{}", "404 Not Found", nullptr},
      {"exact code before default", kRun, 422, "application/json", "{}", "422 Unprocessable Entity", "job"},
      {"default takes any other code", kRun, 400, "application/json", "{}", "400 Bad Request", "problem"},
  };
  for (const auto& c : cases) {
    wire.Answer(c.code, c.type, c.body);
    auto a = Args("1");
    a.body = RequestBody::Null();
    auto out = RunOperationFor<Job>(client, c.op, a);
    ASSERT_TRUE(out.error.has_value()) << c.name;
    const GenericOpenAPIError* api = out.error->AsAPIError();
    ASSERT_NE(api, nullptr) << c.name;
    EXPECT_EQ(api->Error(), c.want_text) << c.name;
    EXPECT_EQ(api->Body(), c.body) << c.name;
    // The status stays known also when the body could not be read.
    EXPECT_EQ(api->StatusCode(), c.code) << c.name;
    // The response is returned along with the error, and its body can still be read although the
    // run has already consumed it for the model.
    ASSERT_NE(out.response, nullptr);
    EXPECT_EQ(api->Status(), out.response->Status) << c.name;
    EXPECT_EQ(out.response->Body, c.body);
    EXPECT_FALSE(out.result.id.has_value());
    // Problem is asked for first because it derives from Job; the order keeps the answer right
    // even if a lookup by base class were to succeed.
    std::string model = api->ModelAs<Problem>() ? "problem" : api->ModelAs<Job>() ? "job" : "";
    EXPECT_EQ(model, c.model ? c.model : "") << c.name;
  }
  // The loop compares only the model's type, so this run checks that its fields are filled from
  // the body.
  wire.Answer(404, "application/json", "{\"id\":\"gone\"}");
  auto out = RunOperationFor<Job>(client, kShow, Args("1"));
  EXPECT_EQ(*out.error->AsAPIError()->ModelAs<Job>()->id, "gone");
}

TEST_F(OperationTest, SuccessAnswers) {
  // 299 is the last status treated as success; 300 is covered as an error in the test above.
  wire.Answer(299, "application/json", "{\"id\":\"x\"}");
  auto out = RunOperationFor<Job>(client, kShow, Args("1"));
  EXPECT_FALSE(out.error.has_value());
  EXPECT_EQ(*out.result.id, "x");

  // An empty body is accepted whatever its content type and leaves the result empty. The same type
  // with content fails in the next step.
  wire.Answer(200, "text/plain", "");
  out = RunOperationFor<Job>(client, kShow, Args("1"));
  EXPECT_FALSE(out.error.has_value());
  EXPECT_FALSE(out.result.id.has_value());

  wire.Answer(200, "text/plain", "{\"id\":\"x\"}");
  out = RunOperationFor<Job>(client, kShow, Args("1"));
  ASSERT_TRUE(out.error && out.error->IsAPIError());
  EXPECT_EQ(out.error->Text(), "undefined response type");
  EXPECT_EQ(out.error->AsAPIError()->Status(), "200 OK");

  // The value 1.5 does not fit progress, so decoding fails, but the id read before it stays in the
  // result. A caller must check the error before using the result.
  wire.Answer(200, "application/json", "{\"id\":\"x\",\"progress\":1.5}");
  out = RunOperationFor<Job>(client, kShow, Args("1"));
  ASSERT_TRUE(out.error && out.error->IsAPIError());
  EXPECT_EQ(out.error->AsAPIError()->Body(), "{\"id\":\"x\",\"progress\":1.5}");
  EXPECT_EQ(*out.result.id, "x");
  EXPECT_EQ(out.result.progress, 0);
}

TEST_F(OperationTest, OptionalBodyAbsentSendsNullWithContentType) {
  auto a = Args("1");
  a.body = RequestBody::Null();
  // The context does hold a key, so a missing Authorization header can only come from the
  // descriptor's api_key being false.
  auto ctx_key = ctx.WithValue(ContextAPIKeys, APIKeys{{"BearerAuth", APIKey{"k", ""}}});
  a.ctx = ctx_key;
  RunOperationFor<Job>(client, kRun, a);
  ASSERT_EQ(wire.Requests().size(), 1u);
  // A null body is sent as the JSON text null with a newline, not left out.
  EXPECT_EQ(*wire.Requests()[0].Body, "null\n");
  EXPECT_EQ(wire.Requests()[0].Header.Get("Content-Type"), "application/json");
  EXPECT_EQ(wire.Requests()[0].Header.Values("Authorization"), nullptr);  // this operation sends no API key
}

TEST_F(OperationTest, APIKeyWithAndWithoutPrefix) {
  // With a prefix the header is the prefix, a blank and the key, as in "Token k"; an empty prefix
  // adds no blank.
  for (auto [prefix, want] : {std::pair{"", "k"}, std::pair{"Token", "Token k"}}) {
    auto a = Args("1");
    a.ctx = ctx.WithValue(ContextAPIKeys, APIKeys{{"BearerAuth", APIKey{"k", prefix}}});
    RunOperationFor<Job>(client, kShow, a);
    EXPECT_EQ(wire.LastRequest().Header.Get("Authorization"), want);
  }
  auto a = Args("1");
  // A context value of another type is ignored: the request still goes out, but without the
  // header.
  a.ctx = ctx.WithValue(ContextAPIKeys, std::string("wrong kind"));
  RunOperationFor<Job>(client, kShow, a);
  EXPECT_EQ(wire.LastRequest().Header.Values("Authorization"), nullptr);
}

TEST_F(OperationTest, UploadIsSentOnceAndClosed) {
  static constexpr std::string_view kMultipart[] = {"multipart/form-data"};
  const OperationDescriptor upload{.service = "CloudBucketsApiService",
                                   .name = "UpdateConfigFileCloudBucket",
                                   .method = "PUT",
                                   .path = "/cloud_buckets/{pool_id}/config_file",
                                   .content_types = kMultipart,
                                   .accepts = kJson,
                                   .api_key = true,
                                   .error_models = kNotFound,
                                   .form_file_field = "config_file"};
  auto tmp = File::CreateTemp("upload");
  ASSERT_TRUE(tmp.has_value());
  ASSERT_FALSE(tmp->WriteAll("k: v\n"));
  // Writing leaves the file position at the end, so without this the upload would have no content
  // to read.
  ASSERT_FALSE(tmp->Rewind());
  // The test keeps its own reference to look at the file after the run.
  auto file = std::make_shared<File>(std::move(*tmp));
  auto a = Args("1");
  a.upload = file;
  wire.Answer(200, "text/plain", "done");
  auto first = RunOperationFor<std::string>(client, upload, a);
  EXPECT_FALSE(first.error.has_value());
  EXPECT_EQ(first.result, "done");
  EXPECT_FALSE(file->IsOpen());
  ASSERT_EQ(wire.Requests().size(), 1u);
  // Only the part after the last slash is sent as the file name. Without a slash, npos + 1 wraps
  // to 0 and the whole name is used.
  EXPECT_NE(wire.Requests()[0].Body->find("name=\"config_file\"; filename=\"" +
                                          file->Name().substr(file->Name().rfind('/') + 1)),
            std::string::npos);
  // The first run closed the file, so reusing the arguments fails with a plain error, and the
  // request count stays at 1.
  auto second = RunOperationFor<std::string>(client, upload, a);
  ASSERT_TRUE(second.error.has_value());
  EXPECT_FALSE(second.error->IsAPIError());
  EXPECT_EQ(wire.Requests().size(), 1u);
  // Closing does not delete the file, so it is removed by name.
  unlink(file->Name().c_str());
}

}  // namespace
}  // namespace sdk::internal
