// Behaviour of the generated model classes: accessors, JSON form, reading,
// and the boxed members of models that contain each other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <type_traits>

#include "sdk/core/api_client_base.h"
#include "sdk/core/box.h"
#include "sdk/core/model_support.h"
#include "sdk/core/operation.h"
#include "sdk/model_active_job_status.h"
#include "sdk/model_attribute_error.h"
#include "sdk/model_cloud_bucket.h"
#include "sdk/model_data_management_error.h"
#include "sdk/model_generic_error.h"
#include "sdk/model_list_services_response.h"
#include "sdk/model_log_collection.h"
#include "sdk/model_model_error.h"
#include "sdk/model_mount_info.h"
#include "sdk/model_pool.h"
#include "sdk/model_tape_drive_device_collection_or_active_job_status.h"
#include "sdk/model_task.h"
#include "sdk/model_task_collection.h"
#include "sdk/model_task_execution.h"
#include "sdk/model_task_execution_collection.h"
#include "sdk/model_task_metadata.h"
#include "sdk/model_task_node.h"
#include "sdk/model_task_nodes_collection.h"
#include "sdk/model_task_options.h"
#include "tests/support/fake_http_client.h"

namespace sdk {
namespace {

using ::testing::HasSubstr;

// Turns a failed write into text, so a test that compares the result shows the writer's error as a
// plain string mismatch instead of reading an empty result.
template <class M>
std::string Json(const M& m) {
  auto json = m.MarshalJSON();
  return json ? *json : "error: " + json.error().Text();
}

// Presence is tracked apart from the value. GetProgress gives 0 both before and after
// SetProgress(0), so a caller tells the two states apart through HasProgress, the Ok accessor or
// the JSON form.
TEST(GeneratedModel, AbsentDiffersFromASetZero) {
  ActiveJobStatus s = NewActiveJobStatus();
  EXPECT_FALSE(s.HasProgress());
  EXPECT_EQ(s.GetProgress(), 0);
  // An absent field has no place to point at, so the pair is a null pointer and false; the pointer
  // may be followed once the flag is true.
  EXPECT_EQ(s.GetProgressOk(), (std::pair<int32_t*, bool>(nullptr, false)));
  EXPECT_EQ(Json(s), "{}");

  s.SetProgress(0);
  EXPECT_TRUE(s.HasProgress());
  auto [value, ok] = s.GetProgressOk();
  ASSERT_TRUE(ok);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 0);
  EXPECT_EQ(Json(s), R"({"progress":0})");

  ModelError e;
  // An empty list that was set counts as present and is written as [], not left out the way an
  // absent field is.
  e.SetMessages({});
  EXPECT_EQ(Json(e), R"({"messages":[]})");
}

// The Ok accessors hand out a pointer into the model, so a write through it changes what the plain
// getter returns afterwards.
TEST(GeneratedModel, OkGivesThePlaceOfTheValue) {
  ActiveJobStatus s;
  s.SetJobId("j1");
  auto [id, ok] = s.GetJobIdOk();
  static_assert(std::is_same_v<decltype(id), std::string*>);
  ASSERT_TRUE(ok);
  *id = "j2";
  EXPECT_EQ(s.GetJobId(), "j2");

  // The const overload must give the same address as the mutable one, with const added. A pointer
  // to a copy would pass the type check and fail the address comparison.
  const ActiveJobStatus& view = s;
  static_assert(std::is_same_v<decltype(view.GetJobIdOk()), std::pair<const std::string*, bool>>);
  EXPECT_EQ(view.GetJobIdOk().first, id);

  Task t;
  t.SetOptions(TaskOptions());
  // The pointer leads to the options record the task holds. Were it a copy, the priority set here
  // would be lost and the getter below would not see 2.5.
  t.GetOptionsOk().first->SetPriority(2.5f);
  EXPECT_EQ(t.GetOptions().GetPriority(), 2.5f);
}

// The free functions take a pointer to a model and treat null like a model with the field unset:
// getters give an empty value, Has gives false and Ok gives a null pointer with false.
TEST(GeneratedModel, FreeReadersAcceptAnAbsentRecord) {
  const GenericError* none = nullptr;
  EXPECT_EQ(GetError(none), "");
  EXPECT_FALSE(HasError(none));
  EXPECT_EQ(GetErrorOk(none), (std::pair<const std::string*, bool>(nullptr, false)));
  // The casts give the null pointer a model type, which a bare nullptr lacks, so the compiler can
  // tell which model's function is meant.
  EXPECT_TRUE(GetMessages(static_cast<const ModelError*>(nullptr)).empty());
  EXPECT_FALSE(HasLastExecution(static_cast<const Task*>(nullptr)));
  // The getter of a nested record on a null task still yields an execution to call methods on, one
  // with no field set, so calls can be chained without a null check.
  EXPECT_FALSE(GetLastExecution(static_cast<const Task*>(nullptr)).HasId());

  GenericError some;
  some.SetError("denied");
  EXPECT_EQ(GetError(&some), "denied");
  EXPECT_TRUE(HasError(&some));
  EXPECT_EQ(GetErrorOk(&some).first, some.GetErrorOk().first);

  GenericError unset;
  EXPECT_FALSE(HasError(&unset));
  EXPECT_FALSE(GetErrorOk(&unset).second);
}

// Asks at compile time whether a const model has a HasError member. This lets a test assert that
// the accessor does not exist, where calling it outright would not compile.
template <class M>
concept HasHasError = requires(const M& m) {
  m.HasError();
};

// A required field has no absent state: a fresh model holds an empty string, writes it, and its Ok
// accessor succeeds without a set. Only a null model makes the free GetErrorOk report false.
TEST(GeneratedModel, RequiredFieldIsAlwaysHeldAndWritten) {
  static_assert(!HasHasError<AttributeError>, "a required field has no Has accessor");
  static_assert(HasHasError<GenericError>);

  AttributeError a;
  EXPECT_EQ(Json(a), R"({"error":""})");
  auto [text, ok] = a.GetErrorOk();
  EXPECT_TRUE(ok);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "");

  const AttributeError* none = nullptr;
  EXPECT_EQ(GetError(none), "");
  EXPECT_FALSE(GetErrorOk(none).second);
  EXPECT_TRUE(GetErrorOk(&a).second);

  // Null leaves a required field as it was; a value replaces it.
  ModelError e;
  // UnmarshalJSON returns a Status that is true when it holds an error, so ASSERT_FALSE here means
  // the read succeeded. The null entry must not count as a type mismatch.
  ASSERT_FALSE(UnmarshalJSON(R"({"details":{"name":[{"error":null},{"error":"blank"}]}})", e));
  auto details = e.GetDetails();
  ASSERT_EQ(details["name"].size(), 2u);
  EXPECT_EQ(details["name"][0].GetError(), "");
  EXPECT_EQ(details["name"][1].GetError(), "blank");
}

// Fields are set out of order on purpose: status, id, detail, code go in, and code, detail, id,
// status come out. Fields left unset do not appear.
TEST(GeneratedModel, WritesKeysInByteOrderWithoutAbsentFields) {
  DataManagementError e;
  e.SetStatus("failed");
  e.SetId("x1");
  e.SetDetail("no <way> & back");
  e.SetCode(7);
  EXPECT_EQ(Json(e), R"({"code":7,"detail":"no \u003cway\u003e \u0026 back","id":"x1","status":"failed"})");

  Pool p;
  p.SetType("primary");
  p.SetName("p");
  p.SetTapeWriteProtectWhenFull(false);
  p.SetId(3);
  EXPECT_EQ(Json(p), R"({"id":3,"name":"p","tape_write_protect_when_full":false,"type":"primary"})");

  TaskMetadata m;
  // Keys inside maps are sorted too, at both levels: zeta is given first and alpha is written
  // first. A default JsonValue is written as null.
  m.SetTask({{"zeta", JsonValue(1)}, {"alpha", JsonValue(JsonValue::Array{JsonValue(true), JsonValue()})}});
  m.SetFiles({{"b.txt", "2"}, {"a.txt", "1"}});
  EXPECT_EQ(Json(m), R"({"files":{"a.txt":"1","b.txt":"2"},"task":{"alpha":[true,null],"zeta":1}})");
}

// JSON has no infinity, and a year of 10000 does not fit a four-digit timestamp. Both must make
// the write fail rather than put out text a reader would refuse.
TEST(GeneratedModel, MarshalFailsOnAValueJsonCannotHold) {
  TaskExecution e;
  e.SetBandwidth(std::numeric_limits<float>::infinity());
  EXPECT_FALSE(e.MarshalJSON().has_value());
  TaskNode n;
  n.SetTime(DateTime::FromCivil(10000, 1, 1));
  EXPECT_THAT(n.MarshalJSON().error().Text(), HasSubstr("year outside of range"));
}

// Every key of a model's JSON form is read back into its own field: a
// document holding each key with a value of its own type survives a round
// trip unchanged (keys written in byte order, as the writer gives them).
template <class M>
void ExpectRoundTrip(const std::string& json) {
  M m;
  Status st = UnmarshalJSON(json, m);
  ASSERT_FALSE(st) << st->Text();
  // Text is compared, not fields, so a fixture must already be in the writer's own form: keys in
  // byte order, no spaces, and numbers spelled as the writer spells them, such as 1e-7 and 1e+21.
  EXPECT_EQ(Json(m), json);
}

TEST(GeneratedModel, EveryKeyReachesItsOwnField) {
  // The values catch narrowing as well as swapped keys: 5000000000 and its negative do not fit 32
  // bits, and -0 must keep its sign.
  ExpectRoundTrip<TaskOptions>(
      R"({"backup_report":1.5,"barcodes":["A1","B2"],"conflict_resolution":"cr","context_gid":5000000000,)"
      R"("context_uid":-5000000000,"eject_tape_after":true,"execution_task_id":"et","file_checksum":"md5",)"
      R"("finalizer_parallel":2.25,"full_report":false,"ignore_common_path":true,"ignore_hidden":false,)"
      R"("learning_threshold":0.5,"learning_type":"lt","overwrite":true,"parallel":4,"priority":0.1,)"
      R"("processing_order":"po","recursive":false,"rehydration_deleted_files_threshold":3.5,)"
      R"("rehydration_usage_threshold":1e-7,"remove_root_folder":true,"reset_file_date":false,)"
      R"("reset_folder_date":true,"selected_drive":"d1","selected_drive_2":"d2","set_tape_readonly":false,)"
      R"("set_task_notification":true,"soft_erase":false,"speedtest_iterations":10,"speedtest_size":1e+21,)"
      R"("tape_duplication_action":-0,"tape_to_scratch":true,"task_id":"t","task_template":6,)"
      R"("working_dir":"/w"})");
  ExpectRoundTrip<MountInfo>(
      R"({"cloud_bucket_id":1,"cloud_bucket_name":"cb","cloud_connector_id":2,"cloud_connector_name":"cc",)"
      R"("id":3,"major_minor":"8:1","nas_id":4,"nas_name":"n","nas_share_id":5,"nas_share_name":"ns",)"
      R"("options":"rw","pool_id":6,"pool_name":"p","source":"/s","tape_barcode":"T1","tape_id":7,)"
      R"("tape_library_id":8,"tape_library_name":"tl","tape_library_serial":"ser","target":"/t","type":"nfs"})");
  // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so an id read by
  // way of a double fails here. 4294967296 is 2^32, one past the unsigned 32-bit range, and
  // 2147483647 is the largest signed 32-bit value.
  ExpectRoundTrip<CloudBucket>(
      R"({"cloud_connector_id":9007199254740993,"file_count":0,"file_size_sum":-1,"id":4294967296,)"
      R"("location":"eu","name":"b","options":"","pool_id":2147483647,"price":"cheap"})");
  // The timestamp must come back with its half second and its +05:30 offset, not shifted to UTC.
  ExpectRoundTrip<Task>(R"({"comment":"c","created_by":"u","id":"t1","last_execution":{"id":"e1","progress":3,)"
                        R"("task":{"id":"t0","name":"older"}},"metadata":{"files":{},"task":{"k":"v"}},"name":"n",)"
                        R"("options":{"priority":1},"updated_at":"2024-02-29T12:30:00.5+05:30","updated_by":"v",)"
                        R"("workflow_action":"copy","workflow_type":"archive"})");
}

// A mismatch does not stop the read. The string "7" for progress is reported under the model and
// field name, while total, which comes after it, is still read. Keys match in other letter cases,
// and the unknown key extra is skipped.
TEST(GeneratedModel, ReaderMatchesKeysAndNamesTheFieldOfAMismatch) {
  ActiveJobStatus s;
  Status st = UnmarshalJSON(R"({"JOB_ID":"j","progress":"7","Status":"running","extra":{"a":[1]},"total":9})", s);
  ASSERT_TRUE(st);
  EXPECT_THAT(st->Text(), HasSubstr("ActiveJobStatus.progress"));
  EXPECT_EQ(s.GetJobId(), "j");
  EXPECT_EQ(s.GetStatus(), "running");
  // The mismatched field ends up present but zero, so HasProgress alone does not tell that a good
  // value was read; the Status has to be checked.
  EXPECT_TRUE(s.HasProgress());
  EXPECT_EQ(s.GetProgress(), 0);
  EXPECT_EQ(s.GetTotal(), 9);

  ModelError e;
  ASSERT_FALSE(UnmarshalJSON(R"({"details":null,"messages":["a"]})", e));
  // Null for an optional field is no error and leaves it absent, unlike the wrong type above.
  EXPECT_FALSE(e.HasDetails());
  EXPECT_EQ(e.GetMessages(), std::vector<std::string>{"a"});
}

// Task holds a TaskExecution, which can hold a Task again. Copying must duplicate the whole chain,
// since sharing a nested record would let a change in one task show up in another.
TEST(GeneratedModel, ModelsThatContainEachOtherCopyDeeply) {
  Task older;
  older.SetName("older");
  TaskExecution run;
  run.SetId("e1");
  run.SetTask(older);
  Task task;
  task.SetName("current");
  task.SetLastExecution(run);

  Task copy = task;
  // Changes the innermost task of the copy, two records down, where a copy that duplicated just
  // the first level would still share it with the original.
  copy.GetLastExecutionOk().first->GetTaskOk().first->SetName("changed");
  EXPECT_EQ(task.GetLastExecution().GetTask().GetName(), "older");
  EXPECT_EQ(copy.GetLastExecution().GetTask().GetName(), "changed");

  Task assigned;
  assigned = task;
  // The source is changed after the assignment, so assigned must keep e1; this checks copy
  // assignment apart from the copy constructor above.
  task.GetLastExecutionOk().first->SetId("e2");
  EXPECT_EQ(assigned.GetLastExecution().GetId(), "e1");

  Task moved = std::move(assigned);
  EXPECT_EQ(moved.GetLastExecution().GetTask().GetName(), "older");
  EXPECT_EQ(Json(moved), R"({"last_execution":{"id":"e1","task":{"name":"older"}},"name":"current"})");

  // Reading goes as deep as the document.
  Task read;
  ASSERT_FALSE(UnmarshalJSON(R"({"last_execution":{"task":{"last_execution":{"task":{"id":"deep"}}}}})", read));
  EXPECT_EQ(read.GetLastExecution().GetTask().GetLastExecution().GetTask().GetId(), "deep");
  // Reads into a model that is already filled: null removes the nested record left by the previous
  // read.
  ASSERT_FALSE(UnmarshalJSON(R"({"last_execution":null})", read));
  EXPECT_FALSE(read.HasLastExecution());
}

// An absent nested record is one pointer in the record that holds it, so a
// list of empty records costs what the records' own fields take.
TEST(GeneratedModel, AnAbsentNestedRecordCostsAPointer) {
  // A Task without options, metadata or execution is smaller than its
  // options alone, and far smaller than one with all three.
  EXPECT_LT(sizeof(Task), sizeof(TaskOptions));
  // Taking sizeof(Task) from both sides, twice a bare Task must be smaller than the three nested
  // records together, so a bare Task is under a third of a full one.
  EXPECT_LT(3 * sizeof(Task), sizeof(Task) + sizeof(TaskOptions) + sizeof(TaskMetadata) + sizeof(TaskExecution));
  // Null clears a set nested record.
  Task task;
  task.SetOptions(TaskOptions());
  EXPECT_TRUE(task.HasOptions());
  EXPECT_EQ(Json(task), R"({"options":{}})");
  // One read does both: null clears the options set above, and an empty object makes metadata
  // present although it has no fields.
  ASSERT_FALSE(UnmarshalJSON(R"({"options":null,"metadata":{}})", task));
  EXPECT_FALSE(task.HasOptions());
  EXPECT_TRUE(task.HasMetadata());
}

// What an answer builds is counted against the client's MaxDecodedBytes: an
// answer past it fails naming the bound and keeps nothing, whatever its shape;
// the same answers read in full under the default bound.
TEST(GeneratedModel, DecodedAnswersStayWithinTheBudget) {
  constexpr std::size_t kBudget = 1 << 20;
  const std::string budget_error = "the decoded answer would take more than 1 MiB";
  // Joins n copies of item with commas and no trailing one, so repeat("{}", 3) gives {},{},{}
  // ready to go between brackets.
  const auto repeat = [](std::string_view item, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.append(i ? "," : "").append(item);
    return out;
  };
  // Each case decodes `body` into its result with the client and tells how
  // many records it kept.
  struct Case {
    const char* name;
    std::string body;
    std::function<std::pair<Status, std::size_t>(const internal::APIClientBase&, const std::string&)> decode;
  };
  // Makes a decode function for one model type. The model argument serves just for its type, and
  // result is made anew on each call, so records from one read cannot be counted in the next.
  const auto list = [](auto model, auto count) {
    return [count](const internal::APIClientBase& client, const std::string& body) {
      decltype(model) result;
      Status status = client.decode(result, body, "application/json");
      return std::make_pair(status, count(result));
    };
  };
  const auto tasks = list(TaskCollection(), [](const TaskCollection& c) { return c.GetTasks().size(); });
  // 2 MiB in a single string, twice the bound by itself, so one value must trip the budget without
  // many records.
  const std::string huge(2 << 20, 'n');
  const Case cases[] = {
      {"empty tasks", R"({"count":1,"tasks":[)" + repeat("{}", 20000) + "]}", tasks},
      {"tasks with empty nested records", R"({"tasks":[)" + repeat(R"({"options":{},"metadata":{}})", 2000) + "]}",
       tasks},
      {"one huge name", R"({"tasks":[{"name":")" + huge + R"("}]})", tasks},
      {"one huge name of escapes", R"({"tasks":[{"name":")" + repeat("\\u00e9", 600000) + R"("}]})", tasks},
      {"free-form values", R"({"tasks":[{"metadata":{"task":{"k":[)" + repeat("[]", 100000) + "]}}}]}", tasks},
      {"zeros nested in free-form values", R"({"tasks":[{"metadata":{"task":{"k":[[[)" + repeat("0", 70000) + "]]]}}}]}",
       tasks},
      {"map entries", R"({"tasks":[{"metadata":{"files":{)" + [&] {
         std::string members;
         for (int i = 0; i < 50000; ++i) members += (i ? ",\"" : "\"") + std::to_string(i) + R"(":"")";
         return members;
       }() + "}}}]}",
       tasks},
      {"executions", R"({"task_executions":[)" + repeat("{}", 20000) + "]}",
       list(TaskExecutionCollection(),
            [](const TaskExecutionCollection& c) { return c.GetTaskExecutions().size(); })},
      {"processed nodes", R"({"task_nodes":[)" + repeat("{}", 20000) + "]}",
       list(TaskNodesCollection(), [](const TaskNodesCollection& c) { return c.GetTaskNodes().size(); })},
      {"logs", R"({"logs":[)" + repeat("{}", 20000) + "]}",
       list(LogCollection(), [](const LogCollection& c) { return c.GetLogs().size(); })},
      {"services", R"({"services":[)" + repeat("{}", 50000) + "]}",
       list(ListServicesResponse(), [](const ListServicesResponse& c) { return c.GetServices().size(); })},
      {"a one-of", R"({"tape_drives":[)" + repeat("{}", 20000) + "]}",
       [](const internal::APIClientBase& client, const std::string& body) {
         TapeDriveDeviceCollectionOrActiveJobStatus result;
         Status status = client.decode(result, body, "application/json");
         // A one-of has no single list to count, so whether the device collection alternative is
         // set stands in as 0 or 1.
         return std::make_pair(status, std::size_t{result.HasTapeDriveDeviceCollection()});
       }},
  };
  auto cfg = NewConfiguration();
  // The client is made once and the bound is changed on cfg afterwards, so the checks rely on the
  // client seeing the current value at each decode.
  const internal::APIClientBase client(cfg);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg->MaxDecodedBytes = kBudget;
    auto [status, kept] = c.decode(client, c.body);
    // An assert rather than an expect, because the next line reads the text of the status and
    // needs one to be there.
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->Text(), budget_error);
    EXPECT_EQ(kept, 0u);

    cfg->MaxDecodedBytes = kDefaultMaxDecodedBytes;
    // The same body is read again under the default bound. Success here shows that the first
    // failure came from the budget and not from a malformed body.
    std::tie(status, kept) = c.decode(client, c.body);
    // The text after << is evaluated only when the check fails, so an empty status is not
    // dereferenced on success.
    EXPECT_FALSE(status.has_value()) << status->Text();
    EXPECT_GT(kept, 0u);
  }

  // An error answer's model is read under the same bound: a `details` map
  // of many keys passes it, and the error keeps no model and names the bound.
  // Read in full, the model is shared by the error's copies, not copied.
  const std::string details = R"({"details":{)" + [] {
    std::string members;
    for (int i = 0; i < 20000; ++i) members += (i ? ",\"k" : "\"k") + std::to_string(i) + R"(":[])";
    return members;
  }() + "}}";
  auto wire = std::make_shared<kv::test::FakeHttpClient>();
  cfg->HTTPClient = wire;
  static const internal::ErrorModelEntry kNotFound[] = {{404, &internal::ReadErrorModel<ModelError>}};
  const internal::OperationDescriptor show{
      .service = "TasksApiService", .name = "ShowTask", .method = "GET", .path = "/tasks/t1", .error_models = kNotFound};
  // Both rounds get the same 404 body; just the bound differs, so the change in the error's text
  // and model comes from the bound.
  for (const std::size_t bound : {kBudget, kDefaultMaxDecodedBytes}) {
    SCOPED_TRACE(bound);
    cfg->MaxDecodedBytes = bound;
    wire->Answer(404, "application/json", details);
    // Built inside the loop because the call below moves it away.
    internal::OperationArgs args;
    args.ctx = Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", "http://srv"}});
    const auto out = internal::RunOperationFor<Task>(client, show, std::move(args));
    ASSERT_TRUE(out.error.has_value());
    const GenericOpenAPIError* api = out.error->AsAPIError();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->StatusCode(), 404);
    const ModelError* model = api->ModelAs<ModelError>();
    // Going over the bound does not hide the answer's status: the code stays 404, but the error
    // text names the bound in place of "404 Not Found" and there is no model.
    if (bound == kBudget) {
      EXPECT_EQ(api->Error(), budget_error);
      EXPECT_EQ(model, nullptr);
    } else {
      EXPECT_EQ(api->Error(), "404 Not Found");
      ASSERT_NE(model, nullptr);
      EXPECT_EQ(model->GetDetailsOk().first->size(), 20000u);
      // Equal pointers, not equal contents, show that the copied error refers to the same model;
      // the body below is checked the same way against the response.
      const Error copy = *out.error;
      EXPECT_EQ(copy.AsAPIError()->ModelAs<ModelError>(), model);
      EXPECT_EQ(copy.AsAPIError()->Body().data(), out.response->Body.data()) << "the answer's bytes, not a copy";
    }
  }
  // The remaining check decodes a text directly and sends no request, so the fake client is let
  // go.
  cfg->HTTPClient = nullptr;

  // XML is bounded before it is read.
  cfg->MaxDecodedBytes = kBudget;
  TaskCollection from_xml;
  // The text is about 160 KB, under the 1 MiB bound, so the refusal comes from what the 20000
  // elements would take once decoded.
  const Status xml = client.decode(from_xml, "<r>" + repeat("<tasks/>", 20000) + "</r>", "application/xml");
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(xml->Text(), budget_error);
}

}  // namespace
}  // namespace sdk
