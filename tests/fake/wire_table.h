// A wire-test harness for the generated API groups: one row per operation
// says what its request must look like on the wire and which error model each
// status of its answer gives; the runner sends it to a raw-capture loopback
// server (raw_server.h) and checks every column.
//
//   class TapesOperationsTest : public kvtest::WireTableTest {};
//
//   std::vector<kvtest::WireRow> TapeRows() {
//     using kvtest::kJson, kvtest::kKey, kvtest::kNoBody, kvtest::kNone, kvtest::Returns;
//     using M = kvtest::ErrorModel;
//     return {
//         {"TapesApi.ShowTape",  // client member . operation, unique per table
//          {"GET", "/api/v2/tapes/a%2Fb", kJson, kNone, kKey, kNoBody},
//          {{404, M::kModelError}, {422, M::kNone}},
//          Returns<sdk::Tape>([](const sdk::APIClient& c, const sdk::Context& x) {
//            return c.TapesApi.ShowTape(x, "a/b").Execute();
//          })},
//     };
//   }
//
//   TEST_F(TapesOperationsTest, EveryOperationOnTheWire) {
//     const auto rows = TapeRows();
//     ExpectOperations(rows, {{"TapesApi", 1}});
//     CheckRows(rows);
//   }
//   TEST_F(TapesOperationsTest, MissingRequiredArgumentSendsNothing) {
//     CheckRequired({{"CreateTape", Returns<sdk::Tape>([](const sdk::APIClient& c, const sdk::Context& x) {
//                       return c.TapesApi.CreateTape(x).Execute(); }),
//                     "tapeBody is required and must be specified"}});
//   }
//
// What CheckRows checks for each row, under a trace of its name:
//  - success (the server's default answer, 200 with an empty body), called
//    with the API key "k" and prefix "Pre": no error, a 200 response, a zero
//    result, exactly one request, its method, request target, Accept,
//    Content-Type (a multipart type without its boundary), Authorization
//    ("Pre k" when the row says api_key, else none) and body bytes ("{b}" in
//    the row's body stands for the multipart boundary; with no body the
//    Content-Length is 0 or absent);
//  - each status in errors, answered with kWireErrorBody as JSON: an API
//    error "<code> <reason>" keeping the body and the response, a zero
//    result, the same method and target, and the error model of that status
//    (ErrorModel::kNone: none at all). Even-numbered statuses are sent with
//    the key without prefix (Authorization "k" when api_key), odd-numbered
//    ones without any key (no Authorization). List every declared status and
//    at least one the operation does not declare.
// CheckRequired checks that a request built without a required argument
// fails with exactly that message, no response and a zero result; that a
// server index that cannot be resolved is reported before it; and that the
// server saw no request at all.
//
// A group with an error model not listed in ErrorModel adds it there (and its
// check in wire_table.cpp), keeping kWireErrorBody readable by every model.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/api_client.h"
#include "tests/fake/raw_server.h"

namespace kvtest {

// What one Execute gave, whatever the operation's result type.
struct WireOutcome {
  std::shared_ptr<sdk::HttpResponse> response;
  sdk::Status error;
  std::string result;       // for messages: the result's JSON form, its text, or a file's name
  bool zero_result = true;  // the result equals its type's empty value
};

// Runs one operation with sample parameters, against the given call context.
using WireRun = std::function<WireOutcome(const sdk::APIClient&, const sdk::Context&)>;

// The outcome of one Execute; the overloads fix which result types a row
// can hold.
WireOutcome OutcomeOf(sdk::ExecuteStatus r);
WireOutcome OutcomeOf(sdk::ExecuteResult<std::string> r);
WireOutcome OutcomeOf(sdk::ExecuteResult<std::shared_ptr<sdk::File>> r);
template <class T>
WireOutcome OutcomeOf(sdk::ExecuteResult<T> r) {
  WireOutcome out{std::move(r.response), std::move(r.error), "", true};
  auto json = r.result.MarshalJSON();
  auto zero = T{}.MarshalJSON();
  out.result = json ? *json : "<unwritable: " + json.error().Text() + ">";
  out.zero_result = json && zero && *json == *zero;
  return out;
}
// A list result: its elements' JSON forms; zero when it holds none.
template <class T>
WireOutcome OutcomeOf(sdk::ExecuteResult<std::vector<T>> r) {
  WireOutcome out{std::move(r.response), std::move(r.error), "", r.result.empty()};
  for (const T& element : r.result) {
    auto json = element.MarshalJSON();
    out.result.append(out.result.empty() ? "" : ",")
        .append(json ? *json : std::string("<unwritable: ").append(json.error().Text()).append(">"));
  }
  out.result = "[" + out.result + "]";
  return out;
}

// Wraps the call f(client, context) of one operation and checks at compile
// time that it yields ExecuteResult<R> (ExecuteStatus for R = void): a wrong
// result type in the API description does not compile.
template <class R, class F>
WireRun Returns(F f) {
  return [f](const sdk::APIClient& c, const sdk::Context& ctx) {
    auto out = f(c, ctx);
    if constexpr (std::is_void_v<R>) {
      static_assert(std::is_same_v<decltype(out), sdk::ExecuteStatus>);
    } else {
      static_assert(std::is_same_v<decltype(out), sdk::ExecuteResult<R>>);
    }
    return OutcomeOf(std::move(out));
  };
}

// The error model an answer's status gives.
enum class ErrorModel { kNone, kModelError, kGenericError, kDataManagementError, kActiveJobStatus };

struct StatusModel {
  int status;
  ErrorModel model;
};

// What the server must see of an operation's request.
struct WireRequest {
  std::string method;
  std::string target;  // path and query as on the request line, "/api/v2/..."
  std::optional<std::string> accept;
  std::optional<std::string> content_type;  // a multipart type without its boundary
  bool api_key;                             // sends the call context's "BearerAuth" key
  std::optional<std::string> body;          // exact bytes, "{b}" for the boundary; nothing: none
};

// One operation: what it must send, the error model of each status, and how
// to run it.
struct WireRow {
  std::string name;  // "PoolsApi.ShowPool": the client's service member and the operation
  WireRequest request;
  std::vector<StatusModel> errors;  // every declared status, then at least one undeclared
  WireRun run;
};

// A request built without a required argument.
struct RequiredRow {
  std::string name;
  WireRun run;
  std::string message;  // the error text it must give
};

// Shorthands for the rows' columns.
inline const std::optional<std::string> kJson = "application/json";
inline const std::optional<std::string> kMultipart = "multipart/form-data";
inline const std::optional<std::string> kNone = std::nullopt;
inline const std::optional<std::string> kNoBody = std::nullopt;
inline constexpr bool kKey = true;
inline constexpr bool kNoKey = false;

// The body of every error answer: each error model reads members of its own
// (ModelError "messages" and "details", GenericError "error",
// DataManagementError "detail", ActiveJobStatus "job_id").
inline constexpr std::string_view kWireErrorBody =
    R"({"detail":"d","details":{"name":[{"error":"blank"}]},"error":"e","job_id":"j","messages":["bad <x>"]})";

// "<code> <standard reason phrase>", as an API error's text reads.
std::string StatusLine(int code);

// A fresh handle on the file at path, for a row that uploads it: a run closes
// its file, so each run opens its own. Null when the file cannot be opened.
std::shared_ptr<sdk::File> OpenUpload(const std::string& path);

class WireTableTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Every row's name is distinct, and the rows per service member (the part
  // of the name before its '.') are as given.
  static void ExpectOperations(const std::vector<WireRow>& rows, const std::map<std::string, int>& per_service);
  // Checks every row (see the top of this file).
  void CheckRows(const std::vector<WireRow>& rows);
  void CheckRow(const WireRow& row);
  // Checks every required-argument case, then that nothing was sent.
  void CheckRequired(const std::vector<RequiredRow>& rows);

  // Runs one operation and gives the request it sent (an empty one, with a
  // failure, unless it sent exactly one).
  CapturedRequest Send(const WireRun& run, const sdk::Context& with, WireOutcome& out);

  RawServer server;
  std::shared_ptr<sdk::APIClient> client;
  sdk::Context plain;       // the server's address only
  sdk::Context keyed;       // and the "BearerAuth" key "k" with the prefix "Pre"
  sdk::Context unprefixed;  // and the "BearerAuth" key "k" without prefix
};

}  // namespace kvtest
