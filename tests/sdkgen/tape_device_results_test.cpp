// The two results of device detection, each either a job status or a device
// list: how a body is told apart (the reading table, identical for the drive
// and the library result), what a value built by hand gives, and the two
// operations on the wire.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sdk/api_client.h"
#include "sdk/model_active_job_status.h"
#include "sdk/model_tape_drive_device_collection_or_active_job_status.h"
#include "sdk/model_tape_library_device_collection_or_active_job_status.h"
#include "tests/fake/raw_server.h"
#include "tests/fake/wire_table.h"

namespace sdk {
namespace {

using DriveResult = TapeDriveDeviceCollectionOrActiveJobStatus;
using LibraryResult = TapeLibraryDeviceCollectionOrActiveJobStatus;

// What each result calls its device list.
template <class R>
struct Shape;
template <>
struct Shape<DriveResult> {
  static constexpr std::string_view kName = "TapeDriveDeviceCollectionOrActiveJobStatus";
  static constexpr std::string_view kList = "tape_drives";
  static bool HasList(const DriveResult& r) { return r.HasTapeDriveDeviceCollection(); }
  static const void* List(const DriveResult& r) { return r.GetTapeDriveDeviceCollectionOk().first; }
};
template <>
struct Shape<LibraryResult> {
  static constexpr std::string_view kName = "TapeLibraryDeviceCollectionOrActiveJobStatus";
  static constexpr std::string_view kList = "tape_libraries";
  static bool HasList(const LibraryResult& r) { return r.HasTapeLibraryDeviceCollection(); }
  static const void* List(const LibraryResult& r) { return r.GetTapeLibraryDeviceCollectionOk().first; }
};

// text with every "{list}" replaced by the result's list key.
template <class R>
std::string ForResult(std::string text) {
  for (size_t at = text.find("{list}"); at != std::string::npos; at = text.find("{list}", at)) {
    text.replace(at, 6, Shape<R>::kList);
  }
  return text;
}

enum class Outcome { kJob, kList, kMoreThanOne, kNone };

struct ReadCase {
  std::string body;  // "{list}" stands for the result's list key
  Outcome want;
  std::string written;  // the JSON form after a successful read
};

const ReadCase kReadCases[] = {
    {R"({"job_id":"7","status":"running","progress":3,"total":10})", Outcome::kJob,
     R"({"job_id":"7","progress":3,"status":"running","total":10})"},
    {R"({"progress":0})", Outcome::kJob, R"({"progress":0})"},
    {R"({"{list}":[{"serial":"S1","vendor":"ACME"}]})", Outcome::kList,
     R"({"{list}":[{"serial":"S1","vendor":"ACME"}]})"},
    {R"({"{list}":[]})", Outcome::kList, R"({"{list}":[]})"},
    {R"({"{list}":[{}],"other":1})", Outcome::kList, R"({"{list}":[{}]})"},
    // A mistyped key rules out only its own shape.
    {R"({"job_id":7,"{list}":[]})", Outcome::kList, R"({"{list}":[]})"},
    {R"({"status":"done","{list}":{"serial":"S1"}})", Outcome::kJob, R"({"status":"done"})"},
    // Usable keys of both shapes; and null, which leaves both members absent
    // and so matches both.
    {R"({"job_id":"7","{list}":[]})", Outcome::kMoreThanOne, ""},
    {"null", Outcome::kMoreThanOne, ""},
    {" null ", Outcome::kMoreThanOne, ""},
    // Nothing usable of either shape.
    {"{}", Outcome::kNone, ""},
    {R"({"{list}":null})", Outcome::kNone, ""},
    {R"({"job_id":null})", Outcome::kNone, ""},
    {R"({"other":1})", Outcome::kNone, ""},
    {R"({"job_id":7})", Outcome::kNone, ""},
    {R"({"progress":2147483648})", Outcome::kNone, ""},
    {R"({"{list}":[{"serial":5}]})", Outcome::kNone, ""},
    {"[]", Outcome::kNone, ""},
    {R"("text")", Outcome::kNone, ""},
    {"42", Outcome::kNone, ""},
    {"true", Outcome::kNone, ""},
    {R"({"job_id":"7")", Outcome::kNone, ""},
    {R"({"job_id":"7"} x)", Outcome::kNone, ""},
};

template <class R>
void CheckReadingTable() {
  const std::string more = "Data matches more than one schema in oneOf(" + std::string(Shape<R>::kName) + ")";
  const std::string none = "Data failed to match schemas in oneOf(" + std::string(Shape<R>::kName) + ")";
  for (const ReadCase& c : kReadCases) {
    const std::string body = ForResult<R>(c.body);
    SCOPED_TRACE(body);
    R result;
    Status err = result.UnmarshalJSON(body);
    const bool job = c.want == Outcome::kJob, list = c.want == Outcome::kList;
    EXPECT_EQ(result.HasActiveJobStatus(), job);
    EXPECT_EQ(Shape<R>::HasList(result), list);
    auto instance = result.GetActualInstance();
    if (job) {
      ASSERT_TRUE(std::holds_alternative<const ActiveJobStatus*>(instance));
      EXPECT_EQ(std::get<const ActiveJobStatus*>(instance), result.GetActiveJobStatusOk().first);
    } else if (list) {
      ASSERT_EQ(instance.index(), 2u);
      EXPECT_EQ(static_cast<const void*>(std::get<2>(instance)), Shape<R>::List(result));
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(instance));
    }
    if (job || list) {
      EXPECT_FALSE(err) << err->Text();
      auto json = result.MarshalJSON();
      ASSERT_TRUE(json);
      EXPECT_EQ(*json, ForResult<R>(c.written));
    } else {
      ASSERT_TRUE(err);
      EXPECT_FALSE(err->IsAPIError());
      EXPECT_EQ(err->Text(), c.want == Outcome::kMoreThanOne ? more : none);
    }
  }
}

TEST(TapeDeviceResults, DriveResultReadingTable) { CheckReadingTable<DriveResult>(); }
TEST(TapeDeviceResults, LibraryResultReadingTable) { CheckReadingTable<LibraryResult>(); }

TEST(TapeDeviceResults, AValueBuiltByHand) {
  DriveResult empty;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.GetActualInstance()));
  auto nothing = empty.MarshalJSON();
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, "");
  EXPECT_FALSE(HasActiveJobStatus(static_cast<const DriveResult*>(nullptr)));
  EXPECT_EQ(GetTapeDriveDeviceCollectionOk(static_cast<const DriveResult*>(nullptr)).second, false);

  // Both members set: the job status is the one held and written.
  DriveResult both;
  TapeDriveDevice device;
  device.SetSerial("S1");
  TapeDriveDeviceCollection list;
  list.SetTapeDrives({device});
  both.SetTapeDriveDeviceCollection(list);
  EXPECT_EQ(*both.MarshalJSON(), R"({"tape_drives":[{"serial":"S1"}]})");
  ActiveJobStatus job;
  job.SetJobId("7");
  both.SetActiveJobStatus(job);
  EXPECT_TRUE(std::holds_alternative<const ActiveJobStatus*>(both.GetActualInstance()));
  EXPECT_EQ(*both.MarshalJSON(), R"({"job_id":"7"})");
  // Its JSON form holds both shapes' keys when written by hand as one object,
  // and such a body is refused.
  DriveResult again;
  auto err = again.UnmarshalJSON(R"({"job_id":"7","tape_drives":[{"serial":"S1"}]})");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Text(), "Data matches more than one schema in oneOf(TapeDriveDeviceCollectionOrActiveJobStatus)");
}

// The two detection operations against the raw-capture server of the wire
// tests.
class DeviceDetectionWireTest : public kvtest::WireTableTest {};

struct WireCase {
  std::string name;
  int status;
  std::string reason;
  std::string body;
  std::optional<Outcome> want;           // the result's member; none for an error
  std::string error;                     // the error text ("" for none); "{name}" stands for the one-of's name
  std::optional<std::string> job_model;  // the error's ActiveJobStatus model, written as JSON
};

const WireCase kWireCases[] = {
    {"200 job", 200, "OK", R"({"job_id":"j1","status":"running"})", Outcome::kJob, "", std::nullopt},
    {"200 list", 200, "OK", R"({"{list}":[{"serial":"S1"}]})", Outcome::kList, "", std::nullopt},
    {"200 empty", 200, "OK", "", Outcome::kNone, "", std::nullopt},
    {"200 both", 200, "OK", R"({"job_id":"7","{list}":[]})", std::nullopt,
     "Data matches more than one schema in oneOf({name})", std::nullopt},
    {"500 with a job", 500, "Internal Server Error", R"({"job_id":"j1","status":"failed","progress":2})", std::nullopt,
     "500 Internal Server Error", R"({"job_id":"j1","progress":2,"status":"failed"})"},
    {"500 without a body", 500, "Internal Server Error", "", std::nullopt, "500 Internal Server Error", "{}"},
    {"500 with a mistyped job", 500, "Internal Server Error", R"({"progress":"x"})", std::nullopt,
     "json: cannot unmarshal string into field ActiveJobStatus.progress of type int32", std::nullopt},
    {"404", 404, "Not Found", R"({"messages":["no library"]})", std::nullopt, "404 Not Found", std::nullopt},
};

template <class R, class Run>
void CheckWire(kvtest::RawServer& server, const std::string& want_target, Run run) {
  for (const WireCase& c : kWireCases) {
    SCOPED_TRACE(c.name);
    const size_t before = server.RequestCount();
    server.Enqueue(kvtest::Answer(c.status, c.reason, {{"Content-Type", "application/json"}}, ForResult<R>(c.body)));
    ExecuteResult<R> got = run();
    ASSERT_TRUE(server.WaitForRequests(before + 1));
    const kvtest::CapturedRequest sent = server.Requests()[before];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, want_target);
    EXPECT_EQ(sent.Header("Accept"), "application/json");
    ASSERT_NE(got.response, nullptr);
    EXPECT_EQ(got.result.HasActiveJobStatus(), c.want == Outcome::kJob);
    EXPECT_EQ(Shape<R>::HasList(got.result), c.want == Outcome::kList);
    if (c.error.empty()) {
      EXPECT_FALSE(got.error) << got.error->Text();
      continue;
    }
    ASSERT_TRUE(got.error);
    const GenericOpenAPIError* api = got.error->AsAPIError();
    ASSERT_NE(api, nullptr);
    std::string error = c.error;
    if (size_t at = error.find("{name}"); at != std::string::npos) error.replace(at, 6, Shape<R>::kName);
    EXPECT_EQ(api->Error(), error);
    EXPECT_EQ(api->Body(), ForResult<R>(c.body));
    const ActiveJobStatus* model = api->ModelAs<ActiveJobStatus>();
    EXPECT_EQ(model != nullptr, c.job_model.has_value());
    if (model && c.job_model) {
      EXPECT_EQ(*model->MarshalJSON(), *c.job_model);
    }
    EXPECT_EQ(api->Model().has_value(), c.job_model.has_value());
  }
}

TEST_F(DeviceDetectionWireTest, IndexTapeDriveDevices) {
  CheckWire<DriveResult>(server, "/api/v2/tape_libraries/L%2F1/tape_drives/-/devices?job_id=j+1", [&] {
    return client->TapeDrivesApi.IndexTapeDriveDevices(plain, "L/1").JobId("j 1").Execute();
  });
}

TEST_F(DeviceDetectionWireTest, IndexTapeLibraryDevices) {
  CheckWire<LibraryResult>(server, "/api/v2/tape_libraries/-/devices",
                           [&] { return client->TapeLibrariesApi.IndexTapeLibraryDevices(plain).Execute(); });
}

// An XML answer is read through its JSON form; a job id that looks like a
// number is still the job status's text.
TEST_F(DeviceDetectionWireTest, AnXmlJobStatus) {
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/xml"}},
                                "<job><job_id>12</job_id><progress>3</progress></job>"));
  auto got = client->TapeLibrariesApi.IndexTapeLibraryDevices(plain).Execute();
  ASSERT_FALSE(got.error) << got.error->Text();
  EXPECT_EQ(*got.result.MarshalJSON(), R"({"job_id":"12","progress":3})");
}

}  // namespace
}  // namespace sdk
