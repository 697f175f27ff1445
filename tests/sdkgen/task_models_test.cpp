// The task group's records: each read from an answer holding all its keys
// and written back in key byte order, the widths of their numbers, the task
// options, and the task and execution records that contain each other.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/api_client.h"
#include "sdk/core/model_support.h"
#include "tests/fake/raw_server.h"

namespace sdk {
namespace {

// Result of one round trip through ReadAndWrite. It keeps the reading and the writing apart,
// because a failed read still leaves a record that can be written.
struct ReadBack {
  // Holds an error when reading failed and is empty on success, so a true value means failure.
  Status read;       // the reader's outcome
  std::string json;  // the record written again, or the writer's error
};

// Reads the text into a fresh M and writes that record again at once. Comparing the text written
// with a literal checks reader and writer together, without a getter for every field.
template <class M>
ReadBack ReadAndWrite(std::string_view input) {
  M m;
  ReadBack out{UnmarshalJSON(input, m), {}};
  // Runs even after a failed read, so the output shows what the failure left behind. A count of
  // 3000000000, for instance, is reported by the reader and then written as 0.
  auto json = m.MarshalJSON();
  // A writer's failure is put into the same text with a prefix, so it shows up as a plain mismatch
  // with the expected JSON.
  out.json = json ? *json : "error: " + json.error().Text();
  return out;
}

// One row of kModels. The type of the record is fixed by which ReadAndWrite is stored in read, so
// rows for different records fit in one array.
struct ModelCase {
  std::string name;
  std::function<ReadBack(std::string_view)> read;
  std::string input;
  std::string output;
  bool mismatch = false;  // reading reports a value that does not fit its field
};

// Inputs hold every key of the record out of order and one key in other
// letter case. 64-bit fields carry values beyond 32 bits; a 32-bit float
// field given 16777217 comes back as 16777216; date-time fractions lose
// their trailing zeros.
const ModelCase kModels[] = {
    {"Task", ReadAndWrite<Task>,
     R"({"workflow_type":"active_archive","NAME":"n","id":"65a1b2c3d4e5f60718293a4b","comment":"",)"
     R"("workflow_action":"copy","options":{"priority":5},"updated_at":"2024-02-03T04:05:06.700+02:00",)"
     R"("created_by":"u1","updated_by":"u2","metadata":{"task":{"k":"v"},"files":{"a":"b"}},)"
     R"("last_execution":{"id":"e1"}})",
     R"({"comment":"","created_by":"u1","id":"65a1b2c3d4e5f60718293a4b","last_execution":{"id":"e1"},)"
     R"("metadata":{"files":{"a":"b"},"task":{"k":"v"}},"name":"n","options":{"priority":5},)"
     R"("updated_at":"2024-02-03T04:05:06.7+02:00","updated_by":"u2","workflow_action":"copy",)"
     R"("workflow_type":"active_archive"})"},
    {"TaskCollection", ReadAndWrite<TaskCollection>, R"({"tasks":[{"name":"a"},{}],"COUNT":5})",
     R"({"count":5,"tasks":[{"name":"a"},{}]})"},
    {"TaskCollection count beyond 32 bits", ReadAndWrite<TaskCollection>,
     R"({"count":3000000000,"tasks":[{"id":"x"}]})", R"({"count":0,"tasks":[{"id":"x"}]})", true},
    {"TaskMetadata", ReadAndWrite<TaskMetadata>,
     R"({"files":{"b":"2","a":"1"},"Task":{"z":[1,"x",null,true],"a":{"n":0.25}}})",
     R"({"files":{"a":"1","b":"2"},"task":{"a":{"n":0.25},"z":[1,"x",null,true]}})"},
    {"TaskMetadata files hold text", ReadAndWrite<TaskMetadata>, R"({"files":{"a":1},"task":{}})",
     R"({"files":{"a":""},"task":{}})", true},
    {"TaskRunConfirm", ReadAndWrite<TaskRunConfirm>, R"({"msg":"ok","Execution_Id":"e1"})",
     R"({"execution_id":"e1","msg":"ok"})"},
    {"TaskDeferRunConfirm", ReadAndWrite<TaskDeferRunConfirm>, R"({"msg":"ok","DEFER_ID":"d1"})",
     R"({"defer_id":"d1","msg":"ok"})"},
    {"TaskActionConfirm", ReadAndWrite<TaskActionConfirm>, R"({"MSG":"paused"})", R"({"msg":"paused"})"},
    {"TaskSource", ReadAndWrite<TaskSource>,
     R"({"type":"primary_tape","storage_name":"b","storage_id":6000000000,"range":[1,2,3],"pool_id":7,)"
     R"("pool":{"name":"p","id":7,"storage_id":4294967296},"parent_storage_id":5000000000,"node_paths":["/a","/b"],)"
     R"("id":"s1","Container":{"name":"c","id":8000000000,"last_update":"2024-01-01T00:00:00.000Z"}})",
     R"({"container":{"id":8000000000,"last_update":"2024-01-01T00:00:00Z","name":"c"},"id":"s1",)"
     R"("node_paths":["/a","/b"],"parent_storage_id":5000000000,"pool":{"id":7,"name":"p","storage_id":4294967296},)"
     R"("pool_id":7,"range":[1,2,3],"storage_id":6000000000,"storage_name":"b","type":"primary_tape"})"},
    {"TaskSource range element beyond 32 bits", ReadAndWrite<TaskSource>, R"({"range":[1,2147483648],"type":"x"})",
     R"({"range":[1,0],"type":"x"})", true},
    {"TaskSource pool_id beyond 32 bits", ReadAndWrite<TaskSource>, R"({"pool_id":2147483648,"type":"x"})",
     R"({"pool_id":0,"type":"x"})", true},
    {"TaskDestination", ReadAndWrite<TaskDestination>,
     R"({"type":"","storage_name":"s","storage_id":6000000001,"pool_id":0,"pool":{},)"
     R"("parent_storage_id":5000000000,"Node_Path":"/d","id":"d1","container":{"push_pool_id":9000000000}})",
     R"({"container":{"push_pool_id":9000000000},"id":"d1","node_path":"/d","parent_storage_id":5000000000,)"
     R"("pool":{},"pool_id":0,"storage_id":6000000001,"storage_name":"s","type":""})"},
    {"TaskDestination pool_id beyond 32 bits", ReadAndWrite<TaskDestination>,
     R"({"node_path":"/d","pool_id":-2147483649})", R"({"node_path":"/d","pool_id":0})", true},
    {"TaskSourceCollection", ReadAndWrite<TaskSourceCollection>, R"({"task_sources":[{"id":"s"}],"Count":1})",
     R"({"count":1,"task_sources":[{"id":"s"}]})"},
    {"TaskDestinationCollection", ReadAndWrite<TaskDestinationCollection>,
     R"({"Task_Destinations":[{"node_path":"/d"}],"count":1})",
     R"({"count":1,"task_destinations":[{"node_path":"/d"}]})"},
    {"TaskCallback", ReadAndWrite<TaskCallback>, R"({"type":"filter","script":"x<y","language":"python","ID":"c1"})",
     R"({"id":"c1","language":"python","script":"x\u003cy","type":"filter"})"},
    {"TaskCallbackCollection", ReadAndWrite<TaskCallbackCollection>,
     R"({"task_callbacks":[{"type":"filter"}],"COUNT":1})", R"({"count":1,"task_callbacks":[{"type":"filter"}]})"},
    {"TaskSchedule", ReadAndWrite<TaskSchedule>,
     R"({"task_id":"t1","status":"active","rrule":"FREQ=DAILY","next":"2024-03-04T05:06:07.000000001Z",)"
     R"("missed_last":"2024-03-01T00:00:00+05:30","missed_first":"2024-02-01T00:00:00.10Z","Missed_Count":2})",
     R"({"missed_count":2,"missed_first":"2024-02-01T00:00:00.1Z","missed_last":"2024-03-01T00:00:00+05:30",)"
     R"("next":"2024-03-04T05:06:07.000000001Z","rrule":"FREQ=DAILY","status":"active","task_id":"t1"})"},
    {"TaskSchedule missed_count beyond 32 bits", ReadAndWrite<TaskSchedule>,
     R"({"missed_count":2147483648,"rrule":"r"})", R"({"missed_count":0,"rrule":"r"})", true},
    {"TaskScheduleCollection", ReadAndWrite<TaskScheduleCollection>, R"({"task_schedules":[{"rrule":"r"}],"cOUNT":1})",
     R"({"count":1,"task_schedules":[{"rrule":"r"}]})"},
    {"TaskExecution", ReadAndWrite<TaskExecution>,
     R"({"task":{"name":"t"},"size_todo":5000000000,"size_done":4000000000,"progress":416,)"
     R"("nodes_todo":3000000000,"nodes_done":2999999999,"id":"e1","Finished_At":"2024-01-02T03:04:05Z",)"
     R"("bandwidth":16777217})",
     R"({"bandwidth":16777216,"finished_at":"2024-01-02T03:04:05Z","id":"e1","nodes_done":2999999999,)"
     R"("nodes_todo":3000000000,"progress":416,"size_done":4000000000,"size_todo":5000000000,"task":{"name":"t"}})"},
    {"TaskExecution progress beyond 32 bits", ReadAndWrite<TaskExecution>, R"({"id":"e1","progress":2147483648})",
     R"({"id":"e1","progress":0})", true},
    {"TaskExecution progress with a fraction", ReadAndWrite<TaskExecution>, R"({"id":"e1","progress":4.5})",
     R"({"id":"e1","progress":0})", true},
    {"TaskExecution bandwidth beyond a 32-bit float", ReadAndWrite<TaskExecution>, R"({"bandwidth":1e39,"id":"e1"})",
     R"({"bandwidth":0,"id":"e1"})", true},
    {"TaskExecutionCollection", ReadAndWrite<TaskExecutionCollection>,
     R"({"task_executions":[{"id":"e1"},{"progress":32}],"count":2})",
     R"({"count":2,"task_executions":[{"id":"e1"},{"progress":32}]})"},
    {"TaskNode", ReadAndWrite<TaskNode>,
     R"({"time":"2024-01-01T00:00:00.50Z","status":"copied","speed":16777217,"source_path":"/s",)"
     R"("size_done":5000000000,"size":6000000000,"ID":"n1","error":"","destination_path":"/d"})",
     R"({"destination_path":"/d","error":"","id":"n1","size":6000000000,"size_done":5000000000,)"
     R"("source_path":"/s","speed":16777216,"status":"copied","time":"2024-01-01T00:00:00.5Z"})"},
    {"TaskNodesCollection", ReadAndWrite<TaskNodesCollection>, R"({"Task_Nodes":[{"id":"n1"}],"count":7})",
     R"({"count":7,"task_nodes":[{"id":"n1"}]})"},
    {"TaskLog", ReadAndWrite<TaskLog>,
     R"({"workflow_id":"w","time":"2024-01-01T00:00:00.000Z","tag":"t","stacktrace":"st","msg":"m","level":"info",)"
     R"("ID":"l1","hostname":"h","error":"e"})",
     R"({"error":"e","hostname":"h","id":"l1","level":"info","msg":"m","stacktrace":"st","tag":"t",)"
     R"("time":"2024-01-01T00:00:00Z","workflow_id":"w"})"},
    // Reading stops at a date-time that is not RFC 3339: "msg" after it stays unread.
    {"TaskLog time that is not RFC 3339", ReadAndWrite<TaskLog>, R"({"id":"l1","time":"yesterday","msg":"m"})",
     R"({"id":"l1","time":"0001-01-01T00:00:00Z"})", true},
    {"TaskLogsCollection", ReadAndWrite<TaskLogsCollection>, R"({"task_logs":[{"msg":"m"}],"count":1})",
     R"({"count":1,"task_logs":[{"msg":"m"}]})"},
    {"TaskOptions context_uid with an exponent", ReadAndWrite<TaskOptions>,
     R"({"context_uid":1e3,"priority":5,"working_dir":"/w","context_gid":5000000000})",
     R"({"context_gid":5000000000,"context_uid":0,"priority":5,"working_dir":"/w"})", true},
};

TEST(TaskModels, EveryRecordReadsAndWritesItsKeys) {
  for (const ModelCase& c : kModels) {
    SCOPED_TRACE(c.name);
    ReadBack got = c.read(c.input);
    // Status and text are both checked, for mismatch rows too. A number that does not fit leaves
    // its field at 0 with the key still written, and the keys after it are still read: in the
    // TaskCollection row, tasks follows the bad count and survives.
    EXPECT_EQ(got.read.has_value(), c.mismatch) << (got.read ? got.read->Text() : "");
    EXPECT_EQ(got.json, c.output);
  }
}

// Every list page counts in 32 bits.
TEST(TaskModels, CollectionCountsAre32Bit) {
  // Kept as a list of readers because each collection is a type of its own and its count could
  // differ in width from the others.
  const std::pair<std::string, std::function<ReadBack(std::string_view)>> collections[] = {
      {"TaskCollection", ReadAndWrite<TaskCollection>},
      {"TaskSourceCollection", ReadAndWrite<TaskSourceCollection>},
      {"TaskDestinationCollection", ReadAndWrite<TaskDestinationCollection>},
      {"TaskCallbackCollection", ReadAndWrite<TaskCallbackCollection>},
      {"TaskScheduleCollection", ReadAndWrite<TaskScheduleCollection>},
      {"TaskExecutionCollection", ReadAndWrite<TaskExecutionCollection>},
      {"TaskNodesCollection", ReadAndWrite<TaskNodesCollection>},
      {"TaskLogsCollection", ReadAndWrite<TaskLogsCollection>},
  };
  for (const auto& [name, read] : collections) {
    SCOPED_TRACE(name);
    // The largest signed 32-bit value, 2^31 - 1, passes through unchanged. The input has no list
    // key, and none is written.
    EXPECT_EQ(read(R"({"count":2147483647})").json, R"({"count":2147483647})");
    // One more than the limit: the reader reports it, and the field is left at 0 instead of
    // wrapping round to a negative number.
    ReadBack beyond = read(R"({"count":2147483648})");
    EXPECT_TRUE(beyond.read);
    EXPECT_EQ(beyond.json, R"({"count":0})");
  }
}

// Every TaskOptions field, each set through its own setter, written with its
// key; the 32-bit float fields round to float precision.
constexpr std::string_view kAllOptions =
    R"({"backup_report":0.1,"barcodes":["A1",""],"conflict_resolution":"skip","context_gid":-1,)"
    R"("context_uid":5000000000,"eject_tape_after":true,"execution_task_id":"x1","file_checksum":"md5",)"
    R"("finalizer_parallel":1.25,"full_report":true,"ignore_common_path":true,"ignore_hidden":true,)"
    R"("learning_threshold":-0,"learning_type":"none","overwrite":false,"parallel":16777216,"priority":5,)"
    R"("processing_order":"size","recursive":false,"rehydration_deleted_files_threshold":1e+21,)"
    R"("rehydration_usage_threshold":1e-7,"remove_root_folder":false,"reset_file_date":false,)"
    R"("reset_folder_date":true,"selected_drive":"d1","selected_drive_2":"d2","set_tape_readonly":false,)"
    R"("set_task_notification":true,"soft_erase":true,"speedtest_iterations":3,"speedtest_size":0.5,)"
    R"("tape_duplication_action":2,"tape_to_scratch":false,"task_id":"t1","task_template":0,)"
    R"("working_dir":"/w \u003c1\u003e"})";

// Sets every field, in an order unlike that of kAllOptions, so the key order of the output must
// come from the writer. A new option needs a setter here, its key in kAllOptions at the right
// place, and a new number in the test's name.
TaskOptions AllOptions() {
  TaskOptions o;
  o.SetPriority(5);
  o.SetConflictResolution("skip");
  o.SetFileChecksum("md5");
  o.SetResetFileDate(false);
  o.SetResetFolderDate(true);
  o.SetExecutionTaskId("x1");
  o.SetSelectedDrive("d1");
  o.SetSelectedDrive2("d2");
  o.SetTaskId("t1");
  o.SetFullReport(true);
  // Written as 0.1, the shortest text that reads back to the same float. Widened to a double
  // first, it would come out as 0.10000000149011612.
  o.SetBackupReport(0.1f);
  o.SetProcessingOrder("size");
  // This value and the next are written with exponents, 1e-7 and 1e+21, where the ordinary values
  // in the record are written as plain decimals.
  o.SetRehydrationUsageThreshold(1e-7f);
  o.SetRehydrationDeletedFilesThreshold(1e21f);
  o.SetLearningType("none");
  // Negative zero keeps its sign and is written as -0. It compares equal to 0, so a comparison of
  // numbers would not notice a lost sign; the comparison of text does.
  o.SetLearningThreshold(-0.0f);
  o.SetTapeToScratch(false);
  o.SetEjectTapeAfter(true);
  o.SetSetTapeReadonly(false);
  o.SetSetTaskNotification(true);
  o.SetTapeDuplicationAction(2);
  // The empty second barcode must stay in the list as "".
  o.SetBarcodes({"A1", ""});
  o.SetOverwrite(false);
  o.SetSoftErase(true);
  o.SetSpeedtestIterations(3);
  o.SetSpeedtestSize(0.5f);
  o.SetIgnoreCommonPath(true);
  o.SetRecursive(false);
  o.SetRemoveRootFolder(false);
  o.SetTaskTemplate(0);
  // Too large for 32 bits, which shows that the ids are 64-bit integers; the group id below shows
  // that they are signed.
  o.SetContextUid(5000000000);
  o.SetContextGid(-1);
  o.SetWorkingDir("/w <1>");
  o.SetIgnoreHidden(true);
  // 2^24 + 1 has no exact float: it is stored rounded.
  o.SetParallel(static_cast<float>(16777217));
  o.SetFinalizerParallel(1.25f);
  return o;
}

TEST(TaskModels, TaskOptionsWritesAll36KeysInByteOrder) {
  const TaskOptions options = AllOptions();
  EXPECT_EQ(options.MarshalJSON().value_or("error"), kAllOptions);
  EXPECT_EQ(options.GetPriority(), 5.0f);
  EXPECT_EQ(options.GetParallel(), 16777216.0f);

  // The opposite direction: the finished text is read and written again, so the escapes, the
  // exponents and the sign of -0 must survive the reader as well.
  ReadBack again = ReadAndWrite<TaskOptions>(kAllOptions);
  EXPECT_FALSE(again.read);
  EXPECT_EQ(again.json, kAllOptions);
}

// All eleven float fields given 16777217.5: a 32-bit float holds 16777218, a
// 64-bit one would keep the fraction and an integer field would refuse it.
TEST(TaskModels, TaskOptionsFloatFieldsAre32Bit) {
  // Above 2^24 neighbouring floats are 2 apart, so 16777217.5 lies between 16777216 and 16777218
  // and is nearer to the latter. The half matters: 16777217 is an exact tie and rounds to
  // 16777216, as the bandwidth and speed rows of kModels show.
  ReadBack got = ReadAndWrite<TaskOptions>(
      R"({"priority":16777217.5,"backup_report":16777217.5,"rehydration_usage_threshold":16777217.5,)"
      R"("rehydration_deleted_files_threshold":16777217.5,"learning_threshold":16777217.5,)"
      R"("tape_duplication_action":16777217.5,"speedtest_iterations":16777217.5,"speedtest_size":16777217.5,)"
      R"("task_template":16777217.5,"parallel":16777217.5,"finalizer_parallel":16777217.5})");
  EXPECT_FALSE(got.read) << got.read->Text();
  EXPECT_EQ(got.json,
            R"({"backup_report":16777218,"finalizer_parallel":16777218,"learning_threshold":16777218,)"
            R"("parallel":16777218,"priority":16777218,"rehydration_deleted_files_threshold":16777218,)"
            R"("rehydration_usage_threshold":16777218,"speedtest_iterations":16777218,"speedtest_size":16777218,)"
            R"("tape_duplication_action":16777218,"task_template":16777218})");
}

// A float that JSON cannot hold fails the record's JSON form, and a request
// carrying it is never sent.
TEST(TaskModels, NotAFiniteFloatFailsWritingAndSendsNothing) {
  // No answer is queued, because no request is expected. The server is there to count, and its
  // count is checked once both values have been tried.
  kvtest::RawServer server;
  ASSERT_TRUE(server.Start());
  auto cfg = NewConfiguration();
  cfg->HTTPClient = NewCurlHttpClient({});
  auto client = NewAPIClient(cfg);
  const Context ctx =
      Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", server.BaseURL()}});

  // JSON has no notation for NaN or infinity, so the writer must refuse both.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    TaskOptions options = AllOptions();
    options.SetParallel(bad);
    EXPECT_FALSE(options.MarshalJSON().has_value());
    Task task;
    task.SetName("n");
    task.SetOptions(options);
    // The bad float sits one level down, in the options. The task holding it must fail as a whole
    // and not be written with the options left out.
    EXPECT_FALSE(task.MarshalJSON().has_value());

    auto created = client->TasksApi.CreateTask(ctx).TaskBody(task).Execute();
    // An assertion that stops the test, since the next line reads through the error.
    ASSERT_TRUE(created.error);
    // The failure arose on the client's side, so it is not an API error and there is no response
    // to go with it.
    EXPECT_FALSE(created.error->IsAPIError());
    EXPECT_EQ(created.response, nullptr);
    auto updated = client->TasksApi.UpdateTask(ctx, "t1").TaskBody(task).Execute();
    EXPECT_TRUE(updated.error);
  }
  // Covers all four calls, a create and an update for each of the two values.
  EXPECT_EQ(server.RequestCount(), 0u);
}

// A task whose last execution holds a task with a last execution of its own.
constexpr std::string_view kNestedTask =
    R"({"comment":"c1","id":"t1","last_execution":{"id":"e1","progress":32,"task":{"id":"t2",)"
    R"("last_execution":{"bandwidth":1.5,"finished_at":"2024-01-01T00:00:00.25Z","id":"e2","size_todo":5000000000},)"
    R"("metadata":{"files":{"f":"1"},"task":{"k":[1,2]}}}},"name":"top","options":{"priority":5}})";

TEST(TaskModels, TaskAndExecutionNestFourLevelsDeep) {
  Task task;
  // A true value would be an error, so reading succeeds when this is false.
  ASSERT_FALSE(UnmarshalJSON(kNestedTask, task));
  EXPECT_EQ(task.MarshalJSON().value_or("error"), kNestedTask);
  // The third link down: task t1, execution e1, task t2, execution e2. The number needs 64 bits,
  // so the width of the field holds at depth as well.
  EXPECT_EQ(task.GetLastExecution().GetTask().GetLastExecution().GetSizeTodo(), 5000000000);
  EXPECT_FALSE(task.GetLastExecution().GetTask().GetLastExecution().HasTask());
  // The innermost execution has no task. Asking for it ends the nesting with an empty record,
  // written as {}.
  EXPECT_EQ(task.GetLastExecution().GetTask().GetLastExecution().GetTask().MarshalJSON().value_or("error"), "{}");

  // Copies are deep: changing the innermost execution of a copy leaves the
  // original as it was.
  Task copy = task;
  // Copy construction and copy assignment are separate operations, and each must duplicate the
  // whole chain, so both are tried.
  Task assigned;
  assigned = task;
  for (Task* changed : {&copy, &assigned}) {
    // The Ok getters return a pair whose first part points into the record itself, so the change
    // below reaches the copy. Going through GetLastExecution would alter a temporary instead.
    TaskExecution* inner = changed->GetLastExecutionOk().first->GetTaskOk().first->GetLastExecutionOk().first;
    ASSERT_NE(inner, nullptr);
    inner->SetId("changed");
  }
  // The whole text is compared, so a change at any level of the original would show, not just one
  // of the innermost id.
  EXPECT_EQ(task.MarshalJSON().value_or("error"), kNestedTask);
  EXPECT_EQ(task.GetLastExecution().GetTask().GetLastExecution().GetId(), "e2");
  EXPECT_EQ(copy.GetLastExecution().GetTask().GetLastExecution().GetId(), "changed");
  EXPECT_EQ(assigned.GetLastExecution().GetTask().GetLastExecution().GetId(), "changed");

  // A getter hands out a copy too.
  TaskExecution last = task.GetLastExecution();
  // Changes the returned copy to 64; the task keeps the 32 it was read with.
  last.SetProgress(64);
  EXPECT_EQ(task.GetLastExecution().GetProgress(), 32);

  // Absent links read as empty records.
  const Task* none = nullptr;
  // The free functions take a pointer and accept null: the link counts as absent, and the getter
  // still returns a record, written as {}.
  EXPECT_FALSE(HasLastExecution(none));
  EXPECT_EQ(GetLastExecution(none).MarshalJSON().value_or("error"), "{}");
  Task bare;
  EXPECT_FALSE(bare.HasLastExecution());
  // A task that exists but never had the link set behaves the same way as the null pointer above.
  EXPECT_EQ(bare.GetLastExecution().MarshalJSON().value_or("error"), "{}");
}

}  // namespace
}  // namespace sdk
