// The reference-file upload and the bare list of reference files, against the
// raw-capture loopback server: the file goes out as one multipart part named
// "xml" with its base name; an empty file, or a slot set to no file, sends no
// body; a slot never set, or a file already sent, sends nothing. The list is
// a JSON array read element by element.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/api_client.h"
#include "tests/fake/raw_server.h"
#include "tests/support/temp_dir.h"

namespace sdk {
namespace {

const char kReferenceFileAnswer[] = R"({"id":"r1","name":"list.xml","length":9})";

class ReferenceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    client = NewAPIClient(NewConfiguration());
    ctx = Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", server.BaseURL()}});
  }

  // An open handle on a file written under the test's folder.
  std::shared_ptr<File> OpenFile(const std::string& name, const std::string& content) {
    auto file = File::Open(dir.Write(name, content));
    EXPECT_TRUE(file) << name;
    return file ? std::make_shared<File>(std::move(*file)) : nullptr;
  }

  void AnswerJson(const std::string& body) {
    server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, body));
  }

  kvtest::RawServer server;
  std::shared_ptr<APIClient> client;
  Context ctx;
  kv::test::TempDir dir{"reference-files"};
};

TEST_F(ReferenceFilesTest, UploadSendsTheFileAsThePartXmlUnderItsBaseName) {
  auto file = OpenFile("reports/march/list.xml", "<a>1</a>\n");
  ASSERT_NE(file, nullptr);
  AnswerJson(kReferenceFileAnswer);
  ExecuteResult<ReferenceFile> out = client->ReferenceFilesApi.CreateReferenceFile(ctx).Xml(file).Execute();
  ASSERT_FALSE(out.error) << out.error->Text();
  EXPECT_EQ(out.result.GetId(), "r1");
  EXPECT_EQ(out.result.GetLength(), 9);
  EXPECT_FALSE(file->IsOpen());  // read whole and closed

  ASSERT_EQ(server.RequestCount(), 1u);
  const kvtest::CapturedRequest r = server.Requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api/v2/reference_files");
  const std::string type = r.Header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string b = type.substr(prefix.size());
  EXPECT_EQ(r.body, "--" + b +
                        "\r\nContent-Disposition: form-data; name=\"xml\"; filename=\"list.xml\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n<a>1</a>\n\r\n--" +
                        b + "--\r\n");
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size()));
}

// An empty file and a slot set to no file both send the bare multipart type
// and no body; the server's answer decides the outcome.
TEST_F(ReferenceFilesTest, EmptyFileOrNoFileSendsNoBody) {
  struct Case {
    std::string what;
    std::shared_ptr<File> file;
  };
  const Case cases[] = {{"an empty file", OpenFile("empty.xml", "")}, {"no file", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = server.RequestCount();
    AnswerJson(kReferenceFileAnswer);
    ExecuteResult<ReferenceFile> out = client->ReferenceFilesApi.CreateReferenceFile(ctx).Xml(c.file).Execute();
    ASSERT_FALSE(out.error) << out.error->Text();
    EXPECT_EQ(out.result.GetId(), "r1");
    ASSERT_EQ(server.RequestCount(), before + 1);
    const kvtest::CapturedRequest r = server.Requests()[before];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data");
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.Header("Content-Length").value_or("0"), "0");  // 0 or absent
  }
  // The storage group's upload slot behaves the same.
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "text/plain"}}, "stored"));
  ExecuteResult<std::string> config =
      client->CloudBucketsApi.UpdateConfigFileCloudBucket(ctx, "b1").ConfigFile(nullptr).Execute();
  ASSERT_FALSE(config.error) << config.error->Text();
  EXPECT_EQ(config.result, "stored");
  ASSERT_EQ(server.RequestCount(), 3u);
  EXPECT_EQ(server.Requests()[2].method, "PUT");
  EXPECT_EQ(server.Requests()[2].Header("Content-Type"), "multipart/form-data");
  EXPECT_EQ(server.Requests()[2].body, "");
}

TEST_F(ReferenceFilesTest, SlotNeverSetOrFileAlreadySentSendsNothing) {
  ExecuteResult<ReferenceFile> unset = client->ReferenceFilesApi.CreateReferenceFile(ctx).Execute();
  ASSERT_TRUE(unset.error);
  EXPECT_FALSE(unset.error->IsAPIError());
  EXPECT_EQ(unset.error->Text(), "xml is required and must be specified");
  EXPECT_EQ(unset.response, nullptr);
  ExecuteResult<std::string> config = client->CloudBucketsApi.UpdateConfigFileCloudBucket(ctx, "b1").Execute();
  ASSERT_TRUE(config.error);
  EXPECT_EQ(config.error->Text(), "configFile is required and must be specified");
  EXPECT_EQ(server.RequestCount(), 0u);

  // A server address that cannot be resolved leaves the file untouched.
  auto file = OpenFile("list.xml", "<a/>");
  ASSERT_NE(file, nullptr);
  const auto request = client->ReferenceFilesApi.CreateReferenceFile(ctx).Xml(file);
  ExecuteResult<ReferenceFile> unresolved =
      client->ReferenceFilesApi.CreateReferenceFile(ctx.WithValue(ContextServerIndex, 5)).Xml(file).Execute();
  ASSERT_TRUE(unresolved.error && unresolved.error->IsAPIError());
  EXPECT_TRUE(file->IsOpen());
  EXPECT_EQ(server.RequestCount(), 0u);

  // The first run sends the file and closes it; a second run cannot read it.
  AnswerJson(kReferenceFileAnswer);
  ASSERT_FALSE(request.Execute().error);
  ASSERT_EQ(server.RequestCount(), 1u);
  ExecuteResult<ReferenceFile> again = request.Execute();
  ASSERT_TRUE(again.error);
  EXPECT_FALSE(again.error->IsAPIError());
  EXPECT_EQ(again.response, nullptr);
  EXPECT_EQ(again.result.MarshalJSON().value_or(""), "{}");
  EXPECT_EQ(server.RequestCount(), 1u);
}

// What the bare list reads: the elements of an array in order; an object is
// a type error with an empty list; an element with a value its field cannot
// hold fails reading, but the list and the element's other fields are kept.
TEST_F(ReferenceFilesTest, BareListResult) {
  struct Case {
    std::string what;
    std::string body;
    std::vector<std::string> elements;  // each element's JSON form
    bool fails;
  };
  const Case cases[] = {
      {"an empty array", "[]", {}, false},
      {"an empty body", "", {}, false},
      {"two records", R"([{"id":"r1","length":9},{"name":"b.xml","Status":"new"}])",
       {R"({"id":"r1","length":9})", R"({"name":"b.xml","status":"new"})"}, false},
      {"an object", R"({"id":"r1"})", {}, true},
      {"a length beyond 32 bits", R"([{"id":"r1","length":2147483648,"name":"a"},{"id":"r2"}])",
       {R"({"id":"r1","length":0,"name":"a"})", R"({"id":"r2"})"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerJson(c.body);
    ExecuteResult<std::vector<ReferenceFile>> out = client->ReferenceFilesApi.IndexReferenceFiles(ctx).Execute();
    std::vector<std::string> elements;
    for (const ReferenceFile& f : out.result) elements.push_back(f.MarshalJSON().value_or("<unwritable>"));
    EXPECT_EQ(elements, c.elements);
    ASSERT_NE(out.response, nullptr);
    EXPECT_EQ(out.response->Body, c.body);
    if (c.fails) {
      ASSERT_TRUE(out.error && out.error->IsAPIError());
      EXPECT_EQ(out.error->AsAPIError()->Body(), c.body);
      EXPECT_FALSE(out.error->AsAPIError()->Model().has_value());
    } else {
      EXPECT_FALSE(out.error) << out.error->Text();
    }
  }
  const kvtest::CapturedRequest r = server.Requests().back();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/api/v2/reference_files");
  EXPECT_EQ(r.Header("Accept"), "application/json");
}

}  // namespace
}  // namespace sdk
