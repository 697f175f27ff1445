#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>

#include "tests/sdk/job_model.h"
#include "tests/support/temp_dir.h"

#include "sdk/core/api_client_base.h"
#include "sdk/core/token_source.h"

namespace sdk::internal {
namespace {

using testing_models::Job;

struct OneOfWithoutReader {
  int GetActualInstance() { return 0; }
};

class RequestCycleTest : public ::testing::Test {
 protected:
  std::shared_ptr<Configuration> cfg = NewConfiguration();
  APIClientBase client{cfg};
  std::map<std::string, std::string> headers;

  Expected<HttpRequest> Prepare(const Context& ctx, const std::string& path, const RequestBody& body = {},
                                const QueryValues& query = {}, const std::string& fileName = "",
                                const std::string& fileBytes = "") {
    return client.prepareRequest(ctx, path, "POST", body, headers, query, "config_file", fileName, fileBytes);
  }

  static std::vector<std::pair<std::string, std::string>> Lines(const HttpRequest& r) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : r.Header.Fields())
      for (const auto& v : f.values) out.emplace_back(f.name, v);
    return out;
  }
};

TEST_F(RequestCycleTest, QueryIsMergedSortedAndEscaped) {
  auto r = Prepare(Context(), "http://h/p?b=2", {}, QueryValues{{"a", {"1"}}, {"c", {"x y|z"}}});
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->URL, "http://h/p?a=1&b=2&c=x+y%7Cz");
  EXPECT_EQ(Prepare(Context(), "http://h/p")->URL, "http://h/p");
}

TEST_F(RequestCycleTest, HostAndSchemeOverrides) {
  cfg->Host = "other:81";
  cfg->Scheme = "https";
  EXPECT_EQ(Prepare(Context(), "http://h:80/p?x=1")->URL, "https://other:81/p?x=1");
}

TEST_F(RequestCycleTest, HeaderOrderAndCanonicalNames) {
  headers = {{"accept", "application/json"}, {"Content-Type", "application/json"}};
  cfg->AddDefaultHeader("refresh-token", "r");
  auto ctx = Context::Background().WithValue(ContextAccessToken, std::string("t"));
  auto r = Prepare(ctx, "http://h/", RequestBody::Null());
  ASSERT_TRUE(r.has_value());
  auto lines = Lines(*r);
  ASSERT_EQ(lines.size(), 5u);
  // The operation's headers come in name order ("Content-Type" sorts before "accept").
  EXPECT_EQ(lines[0].first, "Content-Type");
  EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"Accept", "application/json"}));
  EXPECT_EQ(lines[2].first, "User-Agent");
  EXPECT_EQ(lines[3], (std::pair<std::string, std::string>{"Authorization", "Bearer t"}));
  EXPECT_EQ(lines[4], (std::pair<std::string, std::string>{"Refresh-Token", "r"}));
  EXPECT_EQ(*r->Body, "null\n");
}

class FixedToken : public TokenSource {
 public:
  explicit FixedToken(Expected<OAuth2Token> token) : token_(std::move(token)) {}
  Expected<OAuth2Token> Token() override { return token_; }

 private:
  Expected<OAuth2Token> token_;
};

TEST_F(RequestCycleTest, AuthorizationFromTheCallContext) {
  auto bg = Context::Background();
  auto basic = BasicAuth{"u", "p"};  // "u:p" is dTpw
  std::shared_ptr<TokenSource> token = std::make_shared<FixedToken>(OAuth2Token{"tok", "mac"});
  struct Case {
    const char* name;
    Context ctx;
    bool api_key;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"access token only", bg.WithValue(ContextAccessToken, std::string("t")), false, {"Bearer t"}},
      {"basic only", bg.WithValue(ContextBasicAuth, basic), false, {"Basic dTpw"}},
      {"API key and access token", bg.WithValue(ContextAccessToken, std::string("t")), true, {"key", "Bearer t"}},
      {"API key and basic", bg.WithValue(ContextBasicAuth, basic), true, {"Basic dTpw"}},
      {"basic and access token",
       bg.WithValue(ContextBasicAuth, basic).WithValue(ContextAccessToken, std::string("t")),
       false,
       {"Basic dTpw", "Bearer t"}},
      {"token source and basic",
       bg.WithValue(ContextOAuth2, token).WithValue(ContextBasicAuth, basic),
       false,
       {"Basic dTpw"}},
      {"token source alone, its type spelled", bg.WithValue(ContextOAuth2, token), true, {"MAC tok"}},
      {"wrong kinds are ignored",
       bg.WithValue(ContextAccessToken, 5).WithValue(ContextBasicAuth, std::string("x")),
       false,
       {}},
      {"plain string key is not the access token",
       bg.WithValue(std::string("accesstoken"), std::string("t")),
       false,
       {}},
  };
  for (const auto& c : cases) {
    headers.clear();
    if (c.api_key) headers["Authorization"] = "key";
    auto r = Prepare(c.ctx, "http://h/");
    ASSERT_TRUE(r.has_value()) << c.name;
    const auto* values = r->Header.Values("Authorization");
    EXPECT_EQ(values ? *values : std::vector<std::string>{}, c.want) << c.name;
  }
}

TEST_F(RequestCycleTest, FailingTokenSourceStopsTheCall) {
  std::shared_ptr<TokenSource> token = std::make_shared<FixedToken>(Unexpected(Error("no token")));
  auto r = Prepare(Context::Background().WithValue(ContextOAuth2, token), "http://h/");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "no token");
}

TEST_F(RequestCycleTest, BodiesAndTheirContentTypes) {
  Job job;
  job.id = "a<b";
  auto r = Prepare(Context(), "http://h/", RequestBody::Json(&job));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(headers["Content-Type"], "application/json; charset=utf-8");
  EXPECT_EQ(*r->Body, "{\"id\":\"a\\u003cb\"}\n");

  headers.clear();
  auto empty = Prepare(Context(), "http://h/", RequestBody::Text(""));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Text(), "Invalid body type text/plain; charset=utf-8\n");

  headers = {{"Content-Type", "text/plain"}};
  EXPECT_EQ(Prepare(Context(), "http://h/", RequestBody::Null()).error().Text(), "Invalid body type text/plain\n");
}

TEST_F(RequestCycleTest, BodyAndMultipartTogetherFailBeforeTheAddress) {
  auto r = Prepare(Context(), "::not an address", RequestBody::Text("x"), {}, "f.txt", "data");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "Cannot specify postBody and multipart form at the same time.");
}

TEST_F(RequestCycleTest, MultipartUploadAndEmptyUpload) {
  headers = {{"Content-Type", "multipart/form-data"}};
  auto r = Prepare(Context(), "http://h/", {}, {}, "/tmp/dir/my \"conf\".yaml", "a: 1\n");
  ASSERT_TRUE(r.has_value());
  std::string type = r->Header.Get("Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary="));
  std::string b = type.substr(std::string("multipart/form-data; boundary=").size());
  EXPECT_EQ(b.size(), 60u);
  EXPECT_EQ(*r->Body,
            "--" + b +
                "\r\nContent-Disposition: form-data; name=\"config_file\"; filename=\"my \\\"conf\\\".yaml\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\na: 1\n\r\n--" +
                b + "--\r\n");

  headers = {{"Content-Type", "multipart/form-data"}};
  auto none = Prepare(Context(), "http://h/", {}, {}, "f.yaml", "");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->Body.has_value());
  EXPECT_EQ(none->Header.Get("Content-Type"), "multipart/form-data");
}

// The file name is the path's last element once trailing slashes are gone.
TEST_F(RequestCycleTest, UploadFileNameIsTheLastPathElement) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"dir/", "dir"}, {"dir//", "dir"}, {"/", "/"}, {"///", "/"}, {"/a/b/dir/", "dir"},
      {"f.yaml", "f.yaml"}, {"/tmp/f.yaml", "f.yaml"}, {"a/./", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    headers = {{"Content-Type", "multipart/form-data"}};
    auto r = Prepare(Context(), "http://h/", {}, {}, c.path, "x");
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    EXPECT_NE(r->Body->find("; filename=\"" + std::string(c.name) + "\"\r\n"), std::string::npos) << *r->Body;
  }
}

TEST_F(RequestCycleTest, HeaderWithLineBreakIsRefused) {
  cfg->AddDefaultHeader("X-Bad", "a\r\nInjected: 1");
  EXPECT_FALSE(Prepare(Context(), "http://h/").has_value());
}

TEST_F(RequestCycleTest, DecodeByContentTypeAndTarget) {
  struct Case {
    const char* type;
    const char* body;
    bool ok;
    const char* error;
    bool filled;
  };
  const Case cases[] = {
      {"application/json", "{\"ID\":\"x\"}", true, "", true},
      {"text/json", "{\"id\":\"x\"}", true, "", true},
      {"application/vnd.api+json", "{\"id\":\"x\"}", true, "", true},
      {"application/problem+json", "{\"id\":\"x\"}", false, "undefined response type", false},
      {"text/plain", "{\"id\":\"x\"}", false, "undefined response type", false},
      {"", "{\"id\":\"x\"}", false, "undefined response type", false},
      {"application/xml", "<Job><id>x</id></Job>", true, "", true},
      {"text/xml; profile=application/json", "<Job><id>x</id></Job>", true, "", true},  // XML wins over JSON
      {"application/json", "", true, "", false},
      {"text/plain", "", true, "", false},
  };
  for (const auto& c : cases) {
    Job job;
    auto err = client.decode(job, c.body, c.type);
    EXPECT_EQ(!err.has_value(), c.ok) << c.type << " " << c.body;
    if (err) {
      EXPECT_EQ(err->Text(), c.error) << c.type;
    }
    EXPECT_EQ(job.id.has_value(), c.filled) << c.type << " " << c.body;
    if (c.filled) {
      EXPECT_EQ(*job.id, "x");
    }
  }

  std::string text = "old";
  EXPECT_FALSE(client.decode(text, "{\"a\":1}", "application/json"));
  EXPECT_EQ(text, "{\"a\":1}");
  std::string untouched = "keep";
  EXPECT_FALSE(client.decode(untouched, "", "text/plain"));
  EXPECT_EQ(untouched, "keep");

  OneOfWithoutReader one_of;
  auto err = client.decode(one_of, "{}", "application/json");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->Text(), "Unknown type with GetActualInstance but no unmarshalObj.UnmarshalJSON defined");
}

TEST_F(RequestCycleTest, DecodeIntoAFileSlot) {
  std::shared_ptr<File> file;
  EXPECT_FALSE(client.decode(file, "", "application/x-yaml"));
  EXPECT_EQ(file, nullptr);
  ASSERT_FALSE(client.decode(file, "a: 1\n", "application/octet-stream"));
  ASSERT_NE(file, nullptr);
  EXPECT_NE(file->Name().find("HttpClientFile"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(fstat(file->Fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*file->Offset(), 0);
  EXPECT_EQ(*file->ReadAll(), "a: 1\n");
  unlink(file->Name().c_str());

  // The configuration's folder, when set, takes the file.
  kv::test::TempDir folder{"decode-folder"};
  cfg->TempFolder = folder.path() + "/";
  std::shared_ptr<File> placed;
  ASSERT_FALSE(client.decode(placed, "b", "application/octet-stream"));
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(std::filesystem::path(placed->Name()).parent_path(), folder.path()) << placed->Name();
  EXPECT_EQ(*placed->ReadAll(), "b");
}

TEST_F(RequestCycleTest, MismatchKeepsWhatWasRead) {
  Job job;
  auto err = client.decode(job, R"({"progress":"ten","id":"x"})", "application/json");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*job.id, "x");
  EXPECT_EQ(job.progress, 0);
  Job untouched;
  EXPECT_TRUE(client.decode(untouched, R"({"id":"x",)", "application/json").has_value());
  EXPECT_FALSE(untouched.id.has_value());
}

// XML carries no types: an element's text that looks like a number or a
// boolean is still text when it lands in a text field, exactly as written,
// while a number field still reads it as a number.
TEST_F(RequestCycleTest, XmlTextThatLooksLikeANumberFillsATextField) {
  const std::pair<const char*, const char*> cases[] = {
      {"123456", "123456"}, {"-0.50", "-0.50"}, {"1e5", "1e5"},   {"true", "true"},
      {"false", "false"},   {"007", "007"},     {" 12 ", " 12 "}, {"x", "x"},
  };
  for (const auto& [text, want] : cases) {
    Job job;
    const std::string xml = std::string("<Job><id>") + text + "</id><progress>42</progress></Job>";
    auto err = client.decode(job, xml, "application/xml");
    EXPECT_FALSE(err.has_value()) << text << ": " << err->Text();
    EXPECT_EQ(job.id.value_or("<absent>"), want);
    EXPECT_EQ(job.progress.value_or(-1), 42) << text;
  }
  // JSON keeps its types: a number is no text.
  Job job;
  ASSERT_TRUE(client.decode(job, R"({"id":123456})", "application/json").has_value());
  EXPECT_EQ(job.id.value_or("<absent>"), "");
  // And XML text that is no number still fails a number field.
  EXPECT_TRUE(client.decode(job, "<Job><progress>ten</progress></Job>", "application/xml").has_value());
}

}  // namespace
}  // namespace sdk::internal
