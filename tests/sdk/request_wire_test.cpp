// The request cycle and the operation engine over the real transport,
// checked byte for byte on a loopback server.
#include <gtest/gtest.h>

#include "sdk/core/operation.h"
#include "tests/fake/raw_server.h"

namespace sdk::internal {
namespace {

// Runs operations through the curl client against a RawServer, then compares the method, target,
// headers and body the server captured with the expected text. Each test gets a new server,
// configuration and client from the fixture, and the context's "url" server variable steers calls
// to that server. A test first adjusts cfg, the context or the queued answers, then makes the
// call, and then reads the request back through Only(). Tests about answers look mainly at the
// returned error, response and result.
constexpr std::string_view kJson[] = {"application/json"};
constexpr std::string_view kMultipart[] = {"multipart/form-data"};
const OperationDescriptor kShowPool{
    .service = "PoolsApiService", .name = "ShowPool", .method = "GET", .path = "/pools/{pool_id}", .accepts = kJson};
// Names neither accepts nor content_types, so a call should send neither an Accept nor a
// Content-Type header.
const OperationDescriptor kSync{
    .service = "PoolsApiService", .name = "SyncPrimaryPool", .method = "PUT", .path = "/pools/{pool_id}/sync"};
const OperationDescriptor kUpload{.service = "CloudBucketsApiService",
                                  .name = "UpdateConfigFileCloudBucket",
                                  .method = "PUT",
                                  .path = "/cloud_buckets/{pool_id}/config_file",
                                  .content_types = kMultipart,
                                  .accepts = kJson,
                                  .form_file_field = "config_file"};

class RequestWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that did not start.
    ASSERT_TRUE(server.Start());
    // The client was built from this same shared cfg before SetUp ran; settings made here or later
    // in a test must reach it through that pointer.
    cfg->HTTPClient = NewCurlHttpClient({});
    cfg->UserAgent = "test-agent";
    ctx = Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", server.BaseURL()}});
  }

  OperationArgs Args(std::string id) {
    OperationArgs a;
    a.ctx = ctx;
    a.path_params = {{"pool_id", std::move(id)}};
    return a;
  }

  // An empty list gives a default request, because back() on an empty vector is undefined; the
  // failed count is still reported. EXPECT is used since ASSERT needs a void function.
  kvtest::CapturedRequest Only() {
    auto seen = server.Requests();
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? kvtest::CapturedRequest{} : seen.back();
  }

  kvtest::RawServer server;
  std::shared_ptr<Configuration> cfg = NewConfiguration();
  APIClientBase client{cfg};
  Context ctx;
};

TEST_F(RequestWireTest, PathQueryAndHeadersAsBuilt) {
  cfg->AddDefaultHeader("refresh-token", "r");
  auto a = Args("a/b c");
  // Derived from the fixture's ctx, not from Background(), so the server URL is kept beside the
  // token.
  a.ctx = ctx.WithValue(ContextAccessToken, std::string("t"));
  a.query = {{"b", "x y|z"}, {"a", "1"}};
  auto out = RunOperationFor<std::string>(client, kShowPool, a);
  ASSERT_FALSE(out.error.has_value()) << out.error->Text();
  auto r = Only();
  EXPECT_EQ(r.method, "GET");
  // The slash in the id becomes %2F and stays within one path segment. A space is %20 in the path
  // but + in the query, and the keys come out sorted: b was given first, a is sent first.
  EXPECT_EQ(r.target, "/api/v2/pools/a%2Fb%20c?a=1&b=x+y%7Cz");
  EXPECT_EQ(r.HeaderNames(),
            (std::vector<std::string>{"Host", "Accept", "User-Agent", "Authorization", "Refresh-Token"}));
  EXPECT_EQ(r.Header("Accept"), "application/json");
  EXPECT_EQ(r.Header("Refresh-Token"), "r");
  EXPECT_EQ(r.Header("User-Agent"), "test-agent");
}

TEST_F(RequestWireTest, DotSegmentsNeverClimb) {
  RunOperationFor<std::string>(client, kShowPool, Args(".."));
  // An unescaped ".." is a dot segment, and resolving /api/v2/pools/.. would give /api/v2/.
  EXPECT_EQ(Only().target, "/api/v2/pools/%2E%2E");
}

TEST_F(RequestWireTest, AuthorizationValuesAreSeparateLinesInOrder) {
  auto a = Args("1");
  a.ctx = ctx.WithValue(ContextBasicAuth, BasicAuth{"u", "p"}).WithValue(ContextAccessToken, std::string("t"));
  RunOperationFor<std::string>(client, kShowPool, a);
  // "dTpw" is the base64 form of "u:p". Both credentials are sent, Basic before Bearer, as two
  // header lines and not one joined value.
  EXPECT_EQ(Only().HeaderValues("Authorization"), (std::vector<std::string>{"Basic dTpw", "Bearer t"}));
}

TEST_F(RequestWireTest, BodilessPutCarriesZeroLength) {
  RunOperation(client, kSync, Args("1"), nullptr);
  auto r = Only();
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.Header("Content-Length"), "0");
  // nullopt means the header is absent, which differs from a header with an empty value.
  EXPECT_EQ(r.Header("Accept"), std::nullopt);
  EXPECT_EQ(r.Header("Content-Type"), std::nullopt);
}

TEST_F(RequestWireTest, MultipartUploadIsByteExact) {
  auto tmp = File::CreateTemp("upload");
  ASSERT_TRUE(tmp.has_value());
  ASSERT_FALSE(tmp->WriteAll("k: v\n"));
  // Writing leaves the offset at the end of the file, and reading starts at the offset.
  ASSERT_FALSE(tmp->Rewind());
  auto file = std::make_shared<File>(std::move(*tmp));
  // Only the last path component may appear as the filename, so the temp folder is not sent.
  std::string base = file->Name().substr(file->Name().rfind('/') + 1);
  auto a = Args("1");
  a.upload = file;
  RunOperationFor<std::string>(client, kUpload, a);
  auto r = Only();
  std::string type = r.Header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  // Must be fatal: substr below throws if the value is shorter than the prefix.
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  std::string b = type.substr(prefix.size());
  // The boundary is taken from the request's own header, so the expected body can be exact without
  // knowing it beforehand. The CRLF after the file's "k: v\n" belongs to the closing delimiter,
  // not to the file.
  std::string want = "--" + b + "\r\nContent-Disposition: form-data; name=\"config_file\"; filename=\"" + base +
                     "\"\r\nContent-Type: application/octet-stream\r\n\r\nk: v\n\r\n--" + b + "--\r\n";
  EXPECT_EQ(r.body, want);
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(want.size()));
  unlink(file->Name().c_str());
}

TEST_F(RequestWireTest, EmptyUploadSendsNoBody) {
  auto tmp = File::CreateTemp("upload");
  ASSERT_TRUE(tmp.has_value());
  auto file = std::make_shared<File>(std::move(*tmp));
  auto a = Args("1");
  a.upload = file;
  RunOperationFor<std::string>(client, kUpload, a);
  auto r = Only();
  // With no parts to separate, the type is the descriptor's plain value, without a boundary.
  EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data");
  EXPECT_EQ(r.Header("Content-Length"), "0");
  EXPECT_TRUE(r.body.empty());
  unlink(file->Name().c_str());
}

TEST_F(RequestWireTest, ErrorAnswerKeepsReasonPhraseAndBody) {
  // A phrase that is not the usual one for 404 shows that the text comes from the status line and
  // not from a table of codes.
  server.Enqueue(kvtest::Answer(404, "Gone Fishing", {{"Content-Type", "text/plain"}}, "nope"));
  auto out = RunOperationFor<std::string>(client, kShowPool, Args("1"));
  ASSERT_TRUE(out.error && out.error->IsAPIError());
  EXPECT_EQ(out.error->Text(), "404 Gone Fishing");
  EXPECT_EQ(out.error->AsAPIError()->Body(), "nope");
  ASSERT_NE(out.response, nullptr);
  EXPECT_EQ(out.response->Body, "nope");
}

TEST_F(RequestWireTest, TheConfiguredBoundHoldsForEveryAnswer) {
  cfg->MaxAnswerBytes = 1000;
  const std::string body(1001, 'x');
  // The bound comes before the status: an oversized 404 is reported as a size error, not as an API
  // error, and neither code leaves a response.
  for (int code : {200, 404}) {
    SCOPED_TRACE(code);
    // A chunked answer announces no total length, so the excess shows only as the bytes are
    // counted.
    server.Enqueue(kvtest::ChunkedAnswer(code, "Any", {{"Content-Type", "application/json"}}, {body}));
    auto out = RunOperationFor<std::string>(client, kShowPool, Args("1"));
    ASSERT_TRUE(out.error.has_value());
    EXPECT_FALSE(out.error->IsAPIError());
    EXPECT_EQ(out.error->Text(),
              "GET \"" + server.BaseURL() + "/api/v2/pools/1\": the answer is larger than 1000 bytes");
    EXPECT_EQ(out.response, nullptr);
  }
  // The bound is inclusive: the same 1001 bytes fail under 1000 and pass under 1001.
  cfg->MaxAnswerBytes = 1001;
  server.Enqueue(kvtest::ChunkedAnswer(200, "OK", {{"Content-Type", "text/plain"}}, {body}));
  auto out = RunOperationFor<std::string>(client, kShowPool, Args("1"));
  ASSERT_FALSE(out.error.has_value()) << out.error->Text();
  EXPECT_EQ(out.result, body);
}

TEST_F(RequestWireTest, DebugDumpMasksSecrets) {
  cfg->Debug = true;
  cfg->AddDefaultHeader("Refresh-Token", "secret-refresh");
  auto a = Args("1");
  a.ctx = ctx.WithValue(ContextAccessToken, std::string("secret-access"));
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, R"({"password":"pw","id":1})"));
  testing::internal::CaptureStderr();
  auto out = RunOperationFor<std::string>(client, kShowPool, a);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(out.error.has_value());
  EXPECT_EQ(out.result, R"({"password":"pw","id":1})");  // the caller still gets everything
  EXPECT_EQ(Only().Header("Authorization"), "Bearer secret-access");
  // Both secret values start with "secret", so one search covers the access token and the refresh
  // token.
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /api/v2/pools/1 HTTP/1.1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Authorization: ***\r\n"), std::string::npos);
  EXPECT_NE(log.find("Refresh-Token: ***\r\n"), std::string::npos);
  EXPECT_NE(log.find("200 OK"), std::string::npos);
  EXPECT_NE(log.find(R"({"password":"***","id":1})"), std::string::npos);
  // Each entry starts with the local date and time: "YYYY/MM/DD HH:MM:SS ".
  ASSERT_GE(log.size(), 21u);
  // In "YYYY/MM/DD HH:MM:SS " the slashes are at 4 and 7, the spaces at 10 and 19, and the entry's
  // text begins with a newline at 20, hence the minimum of 21 characters.
  for (size_t i : {4u, 7u}) EXPECT_EQ(log[i], '/');
  EXPECT_EQ(log[10], ' ');
  EXPECT_EQ(log.substr(19, 2), " \n");
}

}  // namespace
}  // namespace sdk::internal
