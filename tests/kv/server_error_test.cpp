// The server's own message for a failed exchange, by its error model, and
// through a real exchange with a loopback server.
#include <gtest/gtest.h>

#include <any>

#include "sdk/api_client.h"
#include "sdk/model_active_job_status.h"
#include "sdk/model_data_management_error.h"
#include "sdk/model_generic_error.h"
#include "sdk/model_model_error.h"
#include "src/client/server_error.h"
#include "tests/fake/raw_server.h"

namespace kv::client {
namespace {

// With std::nullopt the setter is skipped, so the field stays unset, while an empty string is set
// explicitly. The table needs both, since either one has to fall back to the status line.
sdk::GenericError Generic(std::optional<std::string> error) {
  sdk::GenericError m;
  if (error) m.SetError(*error);
  return m;
}

sdk::ModelError Messages(std::optional<std::vector<std::string>> messages) {
  sdk::ModelError m;
  if (messages) m.SetMessages(*messages);
  return m;
}

// The status is filled in even without a detail, so that case shows that "failed" does not become
// the message: the expected text is still "409 Conflict".
sdk::DataManagementError Detail(std::optional<std::string> detail) {
  sdk::DataManagementError m;
  m.SetStatus("failed");
  if (detail) m.SetDetail(*detail);
  return m;
}

TEST(GetGenericOpenAPIError, MessageByErrorModel) {
  struct Case {
    std::string name;
    std::any model;
    std::string want;
    bool api_error;  // the GenericOpenAPIError itself comes back
  };
  // A model that holds data but is none of the three error models. Its "running" must not surface;
  // the result is the same as with no model at all.
  sdk::ActiveJobStatus job;
  job.SetStatus("running");
  const Case cases[] = {
      {"GenericError", Generic("Invalid access token."), "Invalid access token.", false},
      {"GenericError without error", Generic(std::nullopt), "409 Conflict", true},
      {"GenericError with an empty error", Generic(""), "409 Conflict", true},
      {"ModelError", Messages({{"Name is taken", "Path is empty"}}), "Name is taken, Path is empty", false},
      {"ModelError with one message", Messages({{"only"}}), "only", false},
      {"ModelError without messages", Messages(std::nullopt), "409 Conflict", true},
      {"ModelError with no message", Messages({{}}), "409 Conflict", true},
      {"DataManagementError", Detail("Pool is offline"), "Pool is offline", false},
      // A long message is quoted as an excerpt, and so are many.
      {"ModelError with long messages", Messages({{std::string(150, 'a'), std::string(1 << 20, 'b')}}),
       std::string(150, 'a') + ", " + std::string(48, 'b') + "... (1048528 more bytes)", false},
      {"ModelError with many messages", Messages(std::vector<std::string>(1000, "m")),
       [] {
         // The joined text is 1 + 999 * 3 = 2998 bytes, and an excerpt keeps the first 200, which
         // leaves 2798. In the case above, 150 + 2 + 1048576 = 1048728 bytes leave 1048528; the 48
         // b's are what fits after the a's and the separator.
         std::string joined = "m";
         for (int i = 1; i < 1000; ++i) joined += ", m";
         return joined.substr(0, 200) + "... (2798 more bytes)";
       }(),
       false},
      {"DataManagementError without detail", Detail(std::nullopt), "409 Conflict", true},
      {"other model", job, "409 Conflict", true},
      {"no model", std::any(), "409 Conflict", true},
  };
  for (const auto& c : cases) {
    // The body carries a message of its own that appears in no expected text. A case that returned
    // "from the body" would show that the body was parsed instead of the model being used.
    sdk::GenericOpenAPIError api("{\"error\":\"from the body\"}", "409 Conflict", c.model);
    api.SetStatus(409, "409 Conflict");
    sdk::Error got = GetGenericOpenAPIError(api);
    EXPECT_EQ(got.Text(), c.want) << c.name;
    EXPECT_EQ(got.IsAPIError(), c.api_error) << c.name;
    // Only the fallback cases are checked further, because a message taken from a model comes back
    // as a plain error with no API error to look into.
    if (c.api_error) {
      // The body is the call's own, shared and not copied; the model stays
      // with the call's error.
      EXPECT_EQ(got.AsAPIError()->Body().data(), api.Body().data()) << c.name;
      // The returned error has lost its model, but its text is still the status line.
      EXPECT_FALSE(got.AsAPIError()->Model().has_value()) << c.name;
    }

    // The same through an sdk::Error.
    EXPECT_EQ(GetGenericOpenAPIError(sdk::Error(api)).Text(), c.want) << c.name;
  }
}

TEST(GetGenericOpenAPIError, PlainErrorsPassUnchanged) {
  // An error built from text alone has no status, body or model, so both functions have nothing to
  // add or replace.
  sdk::Error got = GetGenericOpenAPIError(sdk::Error("connection refused"));
  EXPECT_FALSE(got.IsAPIError());
  EXPECT_EQ(got.Text(), "connection refused");
  EXPECT_EQ(WithAnswerStatus(sdk::Error("connection refused")).Text(), "connection refused");
}

TEST(WithAnswerStatus, AReadingFailureOfAnErrorAnswerKeepsTheStatus) {
  // The status is put in front only when the code is an error and the text differs from the
  // status. So 404 with "undefined response type" gains the prefix, 404 with "404 Not Found" is
  // not doubled, and 200 and 0 keep their text.
  const struct {
    std::string name;
    int code;
    std::string status;
    std::string error;
    std::string want;
  } cases[] = {
      {"error answer that could not be read", 404, "404 Not Found", "undefined response type",
       "404 Not Found: undefined response type"},
      {"error answer", 404, "404 Not Found", "404 Not Found", "404 Not Found"},
      {"success that could not be read", 200, "200 OK", "undefined response type", "undefined response type"},
      {"no answer", 0, "", "Index 4 out of range 0", "Index 4 out of range 0"},
  };
  for (const auto& c : cases) {
    sdk::GenericOpenAPIError api("<html></html>", c.error);
    // The last case passes code 0 and an empty status, standing for a call that failed before an
    // answer arrived.
    api.SetStatus(c.code, c.status);
    sdk::Error got = WithAnswerStatus(api);
    EXPECT_EQ(got.Text(), c.want) << c.name;
    // This is an ASSERT because the next line dereferences AsAPIError().
    ASSERT_TRUE(got.IsAPIError()) << c.name;
    EXPECT_EQ(got.AsAPIError()->Body(), "<html></html>") << c.name;
    // Without a model the server's message is the same text.
    EXPECT_EQ(GetGenericOpenAPIError(api).Text(), c.want) << c.name;
  }
}

// GoogleTest builds a new fixture for each test, so queued answers and client state do not carry
// over from one test to another.
class ServerErrorExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is started before its port goes into the host. A fatal failure here keeps the
    // test body from running without a client.
    ASSERT_TRUE(server_.Start());
    auto cfg = sdk::NewConfiguration();
    cfg->Scheme = "http";
    cfg->Host = "127.0.0.1:" + std::to_string(server_.Port());
    client_ = sdk::NewAPIClient(cfg);
  }

  // The error of the current-user call, through GetGenericOpenAPIError.
  sdk::Error CurrentUserError() {
    auto result = client_->UsersApi.ShowCurrentUser(sdk::Context::Background()).Execute();
    // An unexpected success becomes an error text of its own, so the caller's comparison fails
    // with a readable reason instead of an empty optional being dereferenced.
    if (!result.error) return sdk::Error("the call succeeded");
    return GetGenericOpenAPIError(*result.error);
  }

  // Members are destroyed in reverse order, so the fixture releases its client before the server
  // goes away.
  kvtest::RawServer server_;
  std::shared_ptr<sdk::APIClient> client_;
};

TEST_F(ServerErrorExchange, ModelErrorMessagesJoined) {
  // The answer is queued before the call, since Execute() returns only once the exchange is over.
  server_.Enqueue(kvtest::Answer(404, "Not Found", {{"Content-Type", "application/json"}},
                                 R"({"messages":["User not found","Try again"]})"));
  EXPECT_EQ(CurrentUserError().Text(), "User not found, Try again");
}

TEST_F(ServerErrorExchange, GenericErrorText) {
  server_.Enqueue(kvtest::Answer(401, "Unauthorized", {{"Content-Type", "application/json"}},
                                 R"({"error":"You need to sign in before continuing."})"));
  EXPECT_EQ(CurrentUserError().Text(), "You need to sign in before continuing.");
}

TEST_F(ServerErrorExchange, StatusLineWhenTheBodyHasNoMessageOrCannotBeRead) {
  const struct {
    std::string type;
    std::string body;
    std::string want;
  } cases[] = {
      {"application/json", "", "404 Not Found"},
      {"application/json", R"({"messages":[]})", "404 Not Found"},
      {"text/html", "<html><body>Not Found</body></html>", "404 Not Found: undefined response type"},
  };
  // The cases share one server and client, so each pass queues one answer and makes one call to
  // keep them paired.
  for (const auto& c : cases) {
    server_.Enqueue(kvtest::Answer(404, "Not Found", {{"Content-Type", c.type}}, c.body));
    EXPECT_EQ(CurrentUserError().Text(), c.want) << c.body;
  }
}

TEST_F(ServerErrorExchange, StatusLineWithoutAModel) {
  // A status without an error model: the answer's status line.
  server_.Enqueue(kvtest::Answer(500, "Internal Server Error", {{"Content-Type", "text/plain"}}, "oops"));
  // The error is kept in a variable because a second CurrentUserError() would make another call,
  // with no answer queued for it. Unlike the HTML 404 above, this plain-text 500 is expected
  // without an "undefined response type" suffix.
  sdk::Error error = CurrentUserError();
  EXPECT_TRUE(error.IsAPIError());
  EXPECT_EQ(error.Text(), "500 Internal Server Error");
}

}  // namespace
}  // namespace kv::client
