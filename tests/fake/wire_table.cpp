/*
 * Drives table rows through the client and a raw loopback server, and compares both the captured
 * request and what the call returned with the row. SetUp must have run first, since the checks use
 * the server, the client and the contexts it fills in. CheckRow makes one successful call and then
 * one for each error status, all through Send; CheckRequired runs the operation directly because
 * nothing may arrive. The server's request log keeps growing during a test, so counts are compared
 * with one taken before.
 */
#include "tests/fake/wire_table.h"

#include <set>

#include "sdk/model_active_job_status.h"
#include "sdk/model_data_management_error.h"
#include "sdk/model_generic_error.h"
#include "sdk/model_model_error.h"

namespace kvtest {

WireOutcome OutcomeOf(sdk::ExecuteStatus r) { return {std::move(r.response), std::move(r.error), "", true}; }

WireOutcome OutcomeOf(sdk::ExecuteResult<std::string> r) {
  // Read before the result is moved from: the braces are evaluated left to right, so a test in the
  // last place would see a moved-from string.
  const bool zero = r.result.empty();
  return {std::move(r.response), std::move(r.error), std::move(r.result), zero};
}

WireOutcome OutcomeOf(sdk::ExecuteResult<std::shared_ptr<sdk::File>> r) {
  return {std::move(r.response), std::move(r.error), r.result ? "<file " + r.result->Name() + ">" : "",
          r.result == nullptr};
}

std::string StatusLine(int code) { return std::to_string(code) + " " + std::string(sdk::internal::StatusText(code)); }

std::shared_ptr<sdk::File> OpenUpload(const std::string& path) {
  auto file = sdk::File::Open(path);
  return file ? std::make_shared<sdk::File>(std::move(*file)) : nullptr;
}

namespace {

const char* ModelName(ErrorModel m) {
  switch (m) {
    case ErrorModel::kNone:
      return "no model";
    case ErrorModel::kModelError:
      return "ModelError";
    case ErrorModel::kGenericError:
      return "GenericError";
    case ErrorModel::kDataManagementError:
      return "DataManagementError";
    case ErrorModel::kActiveJobStatus:
      return "ActiveJobStatus";
  }
  return "?";
}

// The expected values are those in kWireErrorBody, so the two change together. A failed ASSERT
// returns from this function before a null pointer or a missing entry is used, and CheckRow goes
// on with the next status.
void ExpectModel(const sdk::GenericOpenAPIError& e, ErrorModel want) {
  switch (want) {
    case ErrorModel::kNone:
      EXPECT_FALSE(e.Model().has_value()) << "holds " << e.Model().type().name();
      return;
    case ErrorModel::kModelError: {
      const sdk::ModelError* m = e.ModelAs<sdk::ModelError>();
      ASSERT_NE(m, nullptr) << "holds " << e.Model().type().name();
      EXPECT_EQ(m->GetMessages(), std::vector<std::string>{"bad <x>"});
      ASSERT_EQ(m->GetDetails().count("name"), 1u);
      ASSERT_EQ(m->GetDetails().at("name").size(), 1u);
      EXPECT_EQ(m->GetDetails().at("name").at(0).GetError(), "blank");
      return;
    }
    case ErrorModel::kGenericError: {
      const sdk::GenericError* m = e.ModelAs<sdk::GenericError>();
      ASSERT_NE(m, nullptr) << "holds " << e.Model().type().name();
      EXPECT_EQ(m->GetError(), "e");
      return;
    }
    case ErrorModel::kDataManagementError: {
      const sdk::DataManagementError* m = e.ModelAs<sdk::DataManagementError>();
      ASSERT_NE(m, nullptr) << "holds " << e.Model().type().name();
      EXPECT_EQ(m->GetDetail(), "d");
      return;
    }
    case ErrorModel::kActiveJobStatus: {
      const sdk::ActiveJobStatus* m = e.ModelAs<sdk::ActiveJobStatus>();
      ASSERT_NE(m, nullptr) << "holds " << e.Model().type().name();
      EXPECT_EQ(m->GetJobId(), "j");
      return;
    }
  }
}

// The row's body with "{b}" replaced by the boundary.
std::string ExpectedBody(std::string body, const std::string& boundary) {
  // The search goes on behind the inserted boundary, so inserted text is not scanned again. With
  // boundary "abcd", "{b}x{b}" first becomes "abcdx{b}", and the next search starts at 4 and finds
  // the mark at 5.
  for (size_t at = body.find("{b}"); at != std::string::npos; at = body.find("{b}", at + boundary.size())) {
    body.replace(at, 3, boundary);
  }
  return body;
}

}  // namespace

void WireTableTest::SetUp() {
  // The base URL below is read from the started server. A fatal failure here makes GoogleTest skip
  // the test body.
  ASSERT_TRUE(server.Start());
  auto cfg = sdk::NewConfiguration();
  cfg->HTTPClient = sdk::NewCurlHttpClient({});
  client = sdk::NewAPIClient(cfg);
  plain = sdk::Context::Background().WithValue(sdk::ContextServerVariables,
                                               sdk::ServerVariables{{"url", server.BaseURL()}});
  keyed = plain.WithValue(sdk::ContextAPIKeys, sdk::APIKeys{{"BearerAuth", sdk::APIKey{"k", "Pre"}}});
  unprefixed = plain.WithValue(sdk::ContextAPIKeys, sdk::APIKeys{{"BearerAuth", sdk::APIKey{"k", ""}}});
}

void WireTableTest::ExpectOperations(const std::vector<WireRow>& rows, const std::map<std::string, int>& per_service) {
  std::set<std::string> names;
  std::map<std::string, int> seen;
  for (const WireRow& row : rows) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
    // "TapesApi.ShowTape" has its dot at 8 and counts for "TapesApi". Comparing whole maps at the
    // end also catches a service that is missing or not expected.
    const size_t dot = row.name.find('.');
    EXPECT_NE(dot, std::string::npos) << row.name << " names no service";
    ++seen[row.name.substr(0, dot)];
  }
  EXPECT_EQ(seen, per_service);
}

CapturedRequest WireTableTest::Send(const WireRun& run, const sdk::Context& with, WireOutcome& out) {
  // The number of earlier requests is also the index of the one this call sends.
  const size_t before = server.RequestCount();
  out = run(*client, with);
  if (!server.WaitForRequests(before + 1)) {
    // ADD_FAILURE because the ASSERT macros return without a value and so cannot be used in a
    // function that returns one.
    ADD_FAILURE() << "no request reached the server";
    return {};
  }
  auto seen = server.Requests();
  EXPECT_EQ(seen.size(), before + 1) << "more than one request";
  return seen[before];
}

void WireTableTest::CheckRows(const std::vector<WireRow>& rows) {
  for (const WireRow& row : rows) {
    SCOPED_TRACE(row.name);
    // An ASSERT that fails in CheckRow ends that row only; the loop goes on with the next.
    CheckRow(row);
  }
}

void WireTableTest::CheckRow(const WireRow& row) {
  const WireRequest& want = row.request;
  // Success: the default answer is 200 with an empty body.
  WireOutcome ok;
  CapturedRequest r = Send(row.run, keyed, ok);
  EXPECT_FALSE(ok.error) << ok.error->Text();
  ASSERT_NE(ok.response, nullptr);
  EXPECT_EQ(ok.response->StatusCode, 200);
  EXPECT_TRUE(ok.zero_result) << ok.result;
  EXPECT_EQ(r.method, want.method);
  EXPECT_EQ(r.target, want.target);
  EXPECT_EQ(r.Header("Accept"), want.accept);
  std::optional<std::string> type = r.Header("Content-Type");
  std::string boundary;
  const std::string multipart = "multipart/form-data; boundary=";
  // The boundary is not known beforehand, so it is taken from the header and later put into the
  // expected body; type keeps only the part the row names.
  if (type && type->starts_with(multipart)) {
    boundary = type->substr(multipart.size());
    EXPECT_FALSE(boundary.empty());
    type = "multipart/form-data";
  }
  EXPECT_EQ(type, want.content_type);
  // Comparing the list of values also fails on a header sent twice.
  EXPECT_EQ(r.HeaderValues("Authorization"),
            want.api_key ? std::vector<std::string>{"Pre k"} : std::vector<std::string>{});
  const std::string body = ExpectedBody(want.body.value_or(""), boundary);
  EXPECT_EQ(r.body, body);
  if (body.empty()) {
    EXPECT_EQ(r.Header("Content-Length").value_or("0"), "0");
  }

  // Error answers: the status text, the body, and the model of that status.
  ASSERT_FALSE(row.errors.empty()) << "a row lists at least one undeclared status";
  for (size_t i = 0; i < row.errors.size(); ++i) {
    const StatusModel& e = row.errors[i];
    SCOPED_TRACE(std::to_string(e.status) + " -> " + ModelName(e.model));
    // Goes by the position in the list, not by the status: with {404, 422}, 404 is sent with the
    // key and 422 without.
    const bool with_key = i % 2 == 0;
    // Queued before the call, since Send runs the call to its end.
    server.Enqueue(
        Answer(e.status, sdk::internal::StatusText(e.status), {{"Content-Type", "application/json"}}, kWireErrorBody));
    WireOutcome failed;
    CapturedRequest sent = Send(row.run, with_key ? unprefixed : plain, failed);
    EXPECT_EQ(sent.method, want.method);
    EXPECT_EQ(sent.target, want.target);
    EXPECT_EQ(sent.HeaderValues("Authorization"),
              with_key && want.api_key ? std::vector<std::string>{"k"} : std::vector<std::string>{});
    ASSERT_TRUE(failed.error);
    const sdk::GenericOpenAPIError* api = failed.error->AsAPIError();
    ASSERT_NE(api, nullptr) << failed.error->Text();
    EXPECT_EQ(api->Error(), StatusLine(e.status));
    EXPECT_EQ(api->Body(), kWireErrorBody);
    ASSERT_NE(failed.response, nullptr);
    EXPECT_EQ(failed.response->StatusCode, e.status);
    EXPECT_TRUE(failed.zero_result) << failed.result;
    ExpectModel(*api, e.model);
  }
}

void WireTableTest::CheckRequired(const std::vector<RequiredRow>& rows) {
  const size_t before = server.RequestCount();
  for (const RequiredRow& row : rows) {
    SCOPED_TRACE(row.name);
    WireOutcome out = row.run(*client, keyed);
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.error->IsAPIError());
    EXPECT_EQ(out.error->Text(), row.message);
    EXPECT_EQ(out.response, nullptr);
    EXPECT_TRUE(out.zero_result) << out.result;

    // An address that cannot be resolved is reported first.
    out = row.run(*client, keyed.WithValue(sdk::ContextServerIndex, 3));
    // The required argument is still missing in this call, so getting the address error shows
    // which check runs first.
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(out.error->IsAPIError());
    EXPECT_EQ(out.error->Text(), "Index 3 out of range 0");
    EXPECT_EQ(out.response, nullptr);
  }
  // One comparison after the loop covers both calls of each row.
  EXPECT_EQ(server.RequestCount(), before) << "a request without its required argument was sent";
}

}  // namespace kvtest
