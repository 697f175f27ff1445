// The task group's 40 operations on the wire: one hand-written row per
// operation (method, request line, headers, body, API key and the error model
// picked for each status), checked against the raw bytes a loopback server
// captured.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/api_client.h"
#include "sdk/model_data_management_error.h"
#include "sdk/model_model_error.h"
#include "tests/fake/raw_server.h"
#include "tests/fake/wire_table.h"

namespace sdk {
namespace {

using kvtest::kJson;
using kvtest::kKey;
using kvtest::kNoBody;
using kvtest::kNoKey;
using kvtest::kNone;
using kvtest::Returns;
using kvtest::StatusModel;
using kvtest::WireOutcome;
using kvtest::WireRow;
using kvtest::WireRun;

// The markup characters in the name and the explicitly set empty comment are what this sample
// exercises: the first must arrive escaped, the second must still be sent as an empty string. The
// CreateTask and UpdateTask rows both send it, so a change here has to be matched in kTaskBody.
Task SampleTask() {
  Task t;
  t.SetName("n<&>");
  t.SetComment("");
  return t;
}
constexpr std::string_view kTaskBody = R"({"comment":"","name":"n\u003c\u0026\u003e"})"
                                       "\n";

// The setters run type, node paths, pool id, while the expected body has node_paths, pool_id,
// type, so the output order comes from the key names and not from the calls. The empty type is set
// and therefore sent.
TaskSource SampleSource() {
  TaskSource s;
  s.SetType("");
  s.SetNodePaths({"/a"});
  s.SetPoolId(3);
  return s;
}
constexpr std::string_view kSourceBody = R"({"node_paths":["/a"],"pool_id":3,"type":""})"
                                         "\n";

// 5000000000 is above 4294967295, the largest unsigned 32-bit value, so a storage id narrowed to
// 32 bits anywhere on the way would change the digits in the body.
TaskDestination SampleDestination() {
  TaskDestination d;
  d.SetNodePath("/d");
  d.SetParentStorageId(5000000000);
  return d;
}
constexpr std::string_view kDestinationBody = R"({"node_path":"/d","parent_storage_id":5000000000})"
                                              "\n";

// The script mixes single quotes, angle brackets and a real newline, three cases that JSON
// encoding treats differently; kCallbackBody shows the expected result of each.
TaskCallback SampleCallback() {
  TaskCallback c;
  c.SetType("filter");
  c.SetLanguage("python");
  c.SetScript("print('<x>')\n");
  return c;
}
constexpr std::string_view kCallbackBody =
    R"({"language":"python","script":"print('\u003cx\u003e')\n","type":"filter"})"
    "\n";

// A missed count of 0 is set on purpose of being visible in the body: a set zero is sent, not
// dropped as if unset. The time has 500000000 nanoseconds, which is written as ".5" with the
// trailing zeros removed.
TaskSchedule SampleSchedule() {
  TaskSchedule s;
  s.SetRrule("FREQ=DAILY");
  s.SetMissedCount(0);
  s.SetNext(DateTime::FromCivil(2024, 5, 6, 7, 8, 9, 500000000));
  return s;
}
constexpr std::string_view kScheduleBody = R"({"missed_count":0,"next":"2024-05-06T07:08:09.5Z","rrule":"FREQ=DAILY"})"
                                           "\n";

// Builds the table that CheckRows walks. A row holds the operation's name, the request expected on
// the wire, the statuses to answer with and the model each should give, and a call that produces
// the request. The last header column before the key is kJson in exactly the rows that expect a
// body. Paths and queries are written in their escaped form, while the calls pass the plain
// values.
std::vector<WireRow> TaskGroupOperations() {
  using M = kvtest::ErrorModel;
  // The prefix of each name tells which model the status is expected to decode into: none for no
  // model, me for ModelError, dme for DataManagementError. The same status appears under several
  // prefixes because operations differ; 404, for example, exists in all three forms.
  const StatusModel none404{404, M::kNone}, none500{500, M::kNone}, none422{422, M::kNone};
  const StatusModel me404{404, M::kModelError}, me422{422, M::kModelError};
  const StatusModel dme409{409, M::kDataManagementError}, dme500{500, M::kDataManagementError};
  const StatusModel dme400{400, M::kDataManagementError}, dme404{404, M::kDataManagementError};
  // Shared by the two log listings, which differ in their path alone. Parameters are sorted by
  // name, a space becomes "+", and reserved characters are percent-encoded: "h 1" gives h+1, "a&b"
  // gives a%26b, and the colons of the time give %3A. An unescaped "&" would split msg into two
  // parameters.
  const std::string logsQuery =
      "?hostname=h+1&level=warn&limit=2&msg=a%26b&offset=3&tag=t&time=2024-01-01T00%3A00%3A00Z&workflow_id=w";
  // The constants are string views, and std::string does not convert from those implicitly, so the
  // copies are made once here and reused by the create and update rows.
  const std::string task(kTaskBody), source(kSourceBody), destination(kDestinationBody), callback(kCallbackBody),
      schedule(kScheduleBody);

  return {
      // Tasks
      {"TasksApi.CreateTask",
       {"POST", "/api/v2/tasks", kJson, kJson, kKey, task},
       {me422, none404},
       Returns<Task>([](const APIClient& c, const Context& x) {
         return c.TasksApi.CreateTask(x).TaskBody(SampleTask()).Execute();
       })},
      {"TasksApi.IndexTasks",
       {"GET", "/api/v2/tasks?all=false&id=a+b&limit=7&offset=8&sort_by=name%7C-id", kJson, kNone, kKey, kNoBody},
       {none404},
       Returns<TaskCollection>([](const APIClient& c, const Context& x) {
         // The setters run in a different order from the expected query, which is sorted by name.
         // The sort keys are joined with "|" into one parameter, so {"name", "-id"} arrives as
         // name%7C-id. All(false) is sent as all=false: a value that was set counts even when it
         // is false.
         return c.TasksApi.IndexTasks(x).Limit(7).Offset(8).SortBy({"name", "-id"}).All(false).Id("a b").Execute();
       })},
      {"TasksApi.ShowTask",
       {"GET", "/api/v2/tasks/a%2Fb%20c", kJson, kNone, kKey, kNoBody},
       {me404, none500},
       Returns<Task>([](const APIClient& c, const Context& x) { return c.TasksApi.ShowTask(x, "a/b c").Execute(); })},
      {"TasksApi.UpdateTask",
       {"PUT", "/api/v2/tasks/t1", kJson, kJson, kKey, task},
       {me422, none404},
       Returns<Task>([](const APIClient& c, const Context& x) {
         return c.TasksApi.UpdateTask(x, "t1").TaskBody(SampleTask()).Execute();
       })},
      {"TasksApi.DestroyTask",
       {"DELETE", "/api/v2/tasks/t1", kNone, kNone, kKey, kNoBody},
       {none404},
       Returns<void>([](const APIClient& c, const Context& x) { return c.TasksApi.DestroyTask(x, "t1").Execute(); })},
      {"TasksApi.RunTask",
       {"PUT", "/api/v2/tasks/t1/action/run", kJson, kJson, kKey, "null\n"},
       {dme409, dme500},
       Returns<TaskRunConfirm>(
           [](const APIClient& c, const Context& x) { return c.TasksApi.RunTask(x, "t1").Execute(); })},
      {"TasksApi.DeferRunTask",
       {"PUT", "/api/v2/tasks/t1/action/defer_run", kJson, kJson, kKey, "{\"a\":\"x\",\"b\":1}\n"},
       {dme409, dme500},
       Returns<TaskDeferRunConfirm>([](const APIClient& c, const Context& x) {
         // The entries are given as b, then a, and must arrive as a, then b. The metadata map is
         // the whole body, with no wrapping key around it. RunTask in the row above sets no
         // metadata and sends the JSON text null instead of an empty body.
         return c.TasksApi.DeferRunTask(x, "t1").TaskTriggerMetadata({{"b", 1}, {"a", "x"}}).Execute();
       })},
      {"TasksApi.RunDeferTask",
       {"PUT", "/api/v2/tasks/-/action/run_defer?defer_id=d%2F1", kJson, kNone, kNoKey, kNoBody},
       {dme409, dme500},
       Returns<TaskRunConfirm>(
           [](const APIClient& c, const Context& x) { return c.TasksApi.RunDeferTask(x).DeferId("d/1").Execute(); })},
      {"TasksApi.PauseTask",
       {"PUT", "/api/v2/tasks/t1/action/pause", kJson, kNone, kKey, kNoBody},
       {dme409, dme500},
       Returns<TaskActionConfirm>(
           [](const APIClient& c, const Context& x) { return c.TasksApi.PauseTask(x, "t1").Execute(); })},
      {"TasksApi.ResumeTask",
       {"PUT", "/api/v2/tasks/t1/action/resume", kJson, kNone, kKey, kNoBody},
       {dme409, dme500},
       Returns<TaskActionConfirm>(
           [](const APIClient& c, const Context& x) { return c.TasksApi.ResumeTask(x, "t1").Execute(); })},
      {"TasksApi.StopTask",
       {"PUT", "/api/v2/tasks/t1/action/stop", kJson, kNone, kKey, kNoBody},
       {dme409, dme500},
       Returns<TaskActionConfirm>(
           [](const APIClient& c, const Context& x) { return c.TasksApi.StopTask(x, "t1").Execute(); })},
      {"TasksApi.ForceStopTask",
       {"PUT", "/api/v2/tasks/t1/action/force_stop", kJson, kNone, kKey, kNoBody},
       {dme409, dme500},
       Returns<TaskActionConfirm>(
           [](const APIClient& c, const Context& x) { return c.TasksApi.ForceStopTask(x, "t1").Execute(); })},
      // Task sources
      {"TaskSourcesApi.CreateTaskSource",
       {"POST", "/api/v2/tasks/t1/task_sources", kJson, kJson, kKey, source},
       {me422, none404},
       Returns<TaskSource>([](const APIClient& c, const Context& x) {
         return c.TaskSourcesApi.CreateTaskSource(x, "t1").TaskSourceBody(SampleSource()).Execute();
       })},
      {"TaskSourcesApi.DestroyTaskSource",
       {"DELETE", "/api/v2/tasks/t1/task_sources/s%201", kNone, kNone, kKey, kNoBody},
       {none404},
       Returns<void>([](const APIClient& c, const Context& x) {
         // In a path a space is escaped as %20, so "s 1" becomes s%201; the "+" form seen in the
         // rows with queries applies there and not here.
         return c.TaskSourcesApi.DestroyTaskSource(x, "t1", "s 1").Execute();
       })},
      {"TaskSourcesApi.IndexTaskSources",
       {"GET", "/api/v2/tasks/t1/task_sources?limit=10&offset=20", kJson, kNone, kKey, kNoBody},
       {none404},
       Returns<TaskSourceCollection>([](const APIClient& c, const Context& x) {
         // Offset is set before Limit, yet limit comes first in the query because of the sorting
         // by name.
         return c.TaskSourcesApi.IndexTaskSources(x, "t1").Offset(20).Limit(10).Execute();
       })},
      {"TaskSourcesApi.ShowTaskSource",
       {"GET", "/api/v2/tasks/t1/task_sources/s1", kJson, kNone, kKey, kNoBody},
       {me404, none422},
       Returns<TaskSource>([](const APIClient& c, const Context& x) {
         // A 422 carries no model here, although the same status gives a ModelError when a source
         // is created or updated. The model depends on the operation as well as on the status.
         return c.TaskSourcesApi.ShowTaskSource(x, "t1", "s1").Execute();
       })},
      {"TaskSourcesApi.UpdateTaskSource",
       {"PUT", "/api/v2/tasks/t1/task_sources/s1", kJson, kJson, kKey, source},
       {me422, none404},
       Returns<TaskSource>([](const APIClient& c, const Context& x) {
         return c.TaskSourcesApi.UpdateTaskSource(x, "t1", "s1").TaskSourceBody(SampleSource()).Execute();
       })},
      // Task destinations
      {"TaskDestinationsApi.CreateTaskDestination",
       {"POST", "/api/v2/tasks/t1/task_destinations", kJson, kJson, kKey, destination},
       {me422, none404},
       Returns<TaskDestination>([](const APIClient& c, const Context& x) {
         return c.TaskDestinationsApi.CreateTaskDestination(x, "t1").TaskDestinationBody(SampleDestination()).Execute();
       })},
      {"TaskDestinationsApi.DestroyTaskDestination",
       {"DELETE", "/api/v2/tasks/t1/task_destinations/d1", kNone, kNone, kKey, kNoBody},
       {none404},
       Returns<void>([](const APIClient& c, const Context& x) {
         return c.TaskDestinationsApi.DestroyTaskDestination(x, "t1", "d1").Execute();
       })},
      {"TaskDestinationsApi.IndexTaskDestinations",
       {"GET", "/api/v2/tasks/t1/task_destinations?limit=0&offset=1", kJson, kNone, kKey, kNoBody},
       {none404},
       Returns<TaskDestinationCollection>([](const APIClient& c, const Context& x) {
         // Limit(0) has to appear as limit=0. Treating zero as unset would drop the parameter and
         // fail this row.
         return c.TaskDestinationsApi.IndexTaskDestinations(x, "t1").Limit(0).Offset(1).Execute();
       })},
      {"TaskDestinationsApi.ShowTaskDestination",
       {"GET", "/api/v2/tasks/t1/task_destinations/d1", kJson, kNone, kKey, kNoBody},
       {me404, none500},
       Returns<TaskDestination>([](const APIClient& c, const Context& x) {
         return c.TaskDestinationsApi.ShowTaskDestination(x, "t1", "d1").Execute();
       })},
      {"TaskDestinationsApi.UpdateTaskDestination",
       {"PUT", "/api/v2/tasks/t1/task_destinations/d1", kJson, kJson, kKey, destination},
       {me422, none404},
       Returns<TaskDestination>([](const APIClient& c, const Context& x) {
         // The task id comes first and the destination id second, the same order as in the path;
         // both are strings, so the compiler would not notice a swap.
         return c.TaskDestinationsApi.UpdateTaskDestination(x, "t1", "d1")
             .TaskDestinationBody(SampleDestination())
             .Execute();
       })},
      // Task callbacks
      {"TaskCallbacksApi.CreateTaskCallback",
       {"POST", "/api/v2/tasks/t1/task_callbacks", kJson, kJson, kKey, callback},
       {me422, none404},
       Returns<TaskCallback>([](const APIClient& c, const Context& x) {
         return c.TaskCallbacksApi.CreateTaskCallback(x, "t1").TaskCallbackBody(SampleCallback()).Execute();
       })},
      {"TaskCallbacksApi.DestroyTaskCallback",
       {"DELETE", "/api/v2/tasks/t1/task_callbacks/c1", kNone, kNone, kKey, kNoBody},
       {none404},
       Returns<void>([](const APIClient& c, const Context& x) {
         return c.TaskCallbacksApi.DestroyTaskCallback(x, "t1", "c1").Execute();
       })},
      {"TaskCallbacksApi.IndexTaskCallbacks",
       {"GET", "/api/v2/tasks/t1/task_callbacks?limit=4&offset=0", kJson, kNone, kKey, kNoBody},
       {none404},
       Returns<TaskCallbackCollection>([](const APIClient& c, const Context& x) {
         // Here the zero is on the offset, which like a zero limit is sent and not left out.
         return c.TaskCallbacksApi.IndexTaskCallbacks(x, "t1").Limit(4).Offset(0).Execute();
       })},
      {"TaskCallbacksApi.ShowTaskCallback",
       {"GET", "/api/v2/tasks//task_callbacks/c1", kJson, kNone, kKey, kNoBody},
       {me404, none500},
       Returns<TaskCallback>([](const APIClient& c, const Context& x) {
         // An empty task id is not rejected before sending. Its segment simply stays empty, which
         // leaves the double slash in the expected path.
         return c.TaskCallbacksApi.ShowTaskCallback(x, "", "c1").Execute();
       })},
      {"TaskCallbacksApi.UpdateTaskCallback",
       {"PUT", "/api/v2/tasks/t1/task_callbacks/c1", kJson, kJson, kKey, callback},
       {me422, none404},
       Returns<TaskCallback>([](const APIClient& c, const Context& x) {
         return c.TaskCallbacksApi.UpdateTaskCallback(x, "t1", "c1").TaskCallbackBody(SampleCallback()).Execute();
       })},
      // Task schedules: a status that no code picks falls back to DataManagementError.
      {"TaskSchedulesApi.CreateTaskSchedule",
       {"POST", "/api/v2/tasks/t1/task_schedule", kJson, kJson, kKey, schedule},
       {me422, dme400},
       Returns<TaskSchedule>([](const APIClient& c, const Context& x) {
         // The two statuses show both kinds of choice: 422 is picked for ModelError, while 400
         // takes the fallback.
         return c.TaskSchedulesApi.CreateTaskSchedule(x, "t1").TaskScheduleBody(SampleSchedule()).Execute();
       })},
      {"TaskSchedulesApi.DestroyTaskSchedule",
       {"DELETE", "/api/v2/tasks/t1/task_schedule", kJson, kNone, kKey, kNoBody},
       {dme404, dme500},
       Returns<void>([](const APIClient& c, const Context& x) {
         // Unlike the other delete rows, this one expects kJson in the first header column, in
         // line with its error answers having a model to decode. The path has no schedule id,
         // since the task id alone addresses the schedule.
         return c.TaskSchedulesApi.DestroyTaskSchedule(x, "t1").Execute();
       })},
      {"TaskSchedulesApi.IndexTaskSchedules",
       {"GET", "/api/v2/task_schedules", kJson, kNone, kKey, kNoBody},
       {dme404, dme500},
       Returns<TaskScheduleCollection>(
           [](const APIClient& c, const Context& x) { return c.TaskSchedulesApi.IndexTaskSchedules(x).Execute(); })},
      {"TaskSchedulesApi.ShowTaskSchedule",
       {"GET", "/api/v2/tasks/t1/task_schedule", kJson, kNone, kKey, kNoBody},
       {me404, dme500},
       Returns<TaskSchedule>([](const APIClient& c, const Context& x) {
         // A 404 gives a ModelError for this operation, whereas the destroy, index and update rows
         // of the same client expect a DataManagementError for it.
         return c.TaskSchedulesApi.ShowTaskSchedule(x, "t1").Execute();
       })},
      {"TaskSchedulesApi.UpdateTaskSchedule",
       {"PUT", "/api/v2/tasks/t1/task_schedule", kJson, kJson, kKey, schedule},
       {me422, dme404},
       Returns<TaskSchedule>([](const APIClient& c, const Context& x) {
         return c.TaskSchedulesApi.UpdateTaskSchedule(x, "t1").TaskScheduleBody(SampleSchedule()).Execute();
       })},
      // Task executions
      {"TaskExecutionsApi.IndexLogsByTaskExecution",
       {"GET", "/api/v2/task_executions/e1/logs" + logsQuery, kJson, kNone, kKey, kNoBody},
       {none404},
       Returns<TaskLogsCollection>([](const APIClient& c, const Context& x) {
         // None of the eight setters depends on the order of the calls; the result must match
         // logsQuery, where hostname comes first and workflow_id last.
         return c.TaskExecutionsApi.IndexLogsByTaskExecution(x, "e1")
             .Limit(2)
             .Offset(3)
             .Level("warn")
             .WorkflowId("w")
             .Time("2024-01-01T00:00:00Z")
             .Msg("a&b")
             .Hostname("h 1")
             .Tag("t")
             .Execute();
       })},
      {"TaskExecutionsApi.IndexLogsByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/logs" + logsQuery, kJson, kNone, kKey, kNoBody},
       {none404},
       Returns<TaskLogsCollection>([](const APIClient& c, const Context& x) {
         // The same eight values as in the row above, so both can share logsQuery. What differs is
         // the path, where the task id precedes the execution id just as it does in the arguments.
         return c.TaskExecutionsApi.IndexLogsByTaskExecutionByTask(x, "t1", "e1")
             .Limit(2)
             .Offset(3)
             .Level("warn")
             .WorkflowId("w")
             .Time("2024-01-01T00:00:00Z")
             .Msg("a&b")
             .Hostname("h 1")
             .Tag("t")
             .Execute();
       })},
      {"TaskExecutionsApi.IndexProcessedNodesByTaskExecution",
       {"GET",
        "/api/v2/task_executions/e1/processed_nodes?limit=0&offset=5&path=%2Fa+b&status=%21%3E%3Cpending%7Cprogress",
        kJson, kNone, kNoKey, kNoBody},
       {none404},
       Returns<TaskNodesCollection>([](const APIClient& c, const Context& x) {
         // The status filter is passed as one string, and its operators are escaped rather than
         // interpreted: "!><pending|progress" becomes %21%3E%3Cpending%7Cprogress. The slash in
         // the path filter becomes %2F, and its space becomes "+". The row also expects that no
         // API key is sent.
         return c.TaskExecutionsApi.IndexProcessedNodesByTaskExecution(x, "e1")
             .Limit(0)
             .Offset(5)
             .Status("!><pending|progress")
             .Path("/a b")
             .Execute();
       })},
      {"TaskExecutionsApi.IndexProcessedNodesByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/processed_nodes?limit=1&offset=2&status=copied", kJson, kNone,
        kNoKey, kNoBody},
       {none404},
       Returns<TaskNodesCollection>([](const APIClient& c, const Context& x) {
         // Path is left unset here, so the query must hold no path parameter at all, not an empty
         // one.
         return c.TaskExecutionsApi.IndexProcessedNodesByTaskExecutionByTask(x, "t1", "e1")
             .Limit(1)
             .Offset(2)
             .Status("copied")
             .Execute();
       })},
      {"TaskExecutionsApi.IndexTaskExecutions",
       {"GET", "/api/v2/task_executions?limit=1&offset=2&progress=32&sort_by=-id%7Cx+y", kJson, kNone, kKey, kNoBody},
       {none404},
       Returns<TaskExecutionCollection>([](const APIClient& c, const Context& x) {
         // A space inside a sort key and the "|" between keys are escaped separately: {"-id", "x
         // y"} is joined to "-id|x y" and sent as -id%7Cx+y. The leading minus needs no escaping.
         // Progress is passed as text.
         return c.TaskExecutionsApi.IndexTaskExecutions(x)
             .Limit(1)
             .Offset(2)
             .SortBy({"-id", "x y"})
             .Progress("32")
             .Execute();
       })},
      {"TaskExecutionsApi.IndexTaskExecutionsByTask",
       {"GET", "/api/v2/tasks/t1/task_executions?limit=1&offset=2&progress=4&sort_by=-id", kJson, kNone, kKey, kNoBody},
       {me404, none500},
       Returns<TaskExecutionCollection>([](const APIClient& c, const Context& x) {
         // With a single sort key there is no separator. A 404 has a model here but none in the
         // listing that is not tied to a task.
         return c.TaskExecutionsApi.IndexTaskExecutionsByTask(x, "t1")
             .Limit(1)
             .Offset(2)
             .SortBy({"-id"})
             .Progress("4")
             .Execute();
       })},
      {"TaskExecutionsApi.ShowTaskExecution",
       {"GET", "/api/v2/task_executions/e%2F1", kJson, kNone, kNoKey, kNoBody},
       {me404, none500},
       Returns<TaskExecution>([](const APIClient& c, const Context& x) {
         // The slash in the id must become %2F, otherwise "e/1" would turn into two path segments
         // and address something else.
         return c.TaskExecutionsApi.ShowTaskExecution(x, "e/1").Execute();
       })},
      {"TaskExecutionsApi.ShowTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1", kJson, kNone, kNoKey, kNoBody},
       {me404, none500},
       Returns<TaskExecution>([](const APIClient& c, const Context& x) {
         return c.TaskExecutionsApi.ShowTaskExecutionByTask(x, "t1", "e1").Execute();
       })},
  };
}

// Adds nothing to the base fixture except a suite name of its own. The server, the client, the two
// contexts keyed and plain, and helpers such as Send and CheckRows are inherited.
class TaskOperationsTest : public kvtest::WireTableTest {};

// Ties the table to the client: the first call states how many rows belong to each API class, the
// second runs the rows.
TEST_F(TaskOperationsTest, EveryOperationSendsWhatItsRowSays) {
  const std::vector<WireRow> rows = TaskGroupOperations();
  // The names before the dot in the rows give the groups, and 12 + 5 + 5 + 5 + 5 + 8 makes the 40
  // rows. Adding or removing a row means adjusting the count of its class here.
  ExpectOperations(rows, {{"TasksApi", 12},
                          {"TaskSourcesApi", 5},
                          {"TaskDestinationsApi", 5},
                          {"TaskCallbacksApi", 5},
                          {"TaskSchedulesApi", 5},
                          {"TaskExecutionsApi", 8}});
  CheckRows(rows);
}

// Covers the create and update calls of the five resources that take a body. The messages name the
// missing parameter with a small first letter, as in taskBody. RunTask and DeferRunTask are not
// listed because their metadata is optional: without it they send null instead of failing.
TEST_F(TaskOperationsTest, MissingRequiredBodyFailsBeforeSending) {
  CheckRequired({
      {"CreateTask",
       Returns<Task>([](const APIClient& c, const Context& x) { return c.TasksApi.CreateTask(x).Execute(); }),
       "taskBody is required and must be specified"},
      {"UpdateTask",
       Returns<Task>([](const APIClient& c, const Context& x) { return c.TasksApi.UpdateTask(x, "t1").Execute(); }),
       "taskBody is required and must be specified"},
      {"CreateTaskSource", Returns<TaskSource>([](const APIClient& c, const Context& x) {
         // The path ids are supplied wherever an operation takes them, so the body is the one
         // thing missing and the error can be put down to it.
         return c.TaskSourcesApi.CreateTaskSource(x, "t1").Execute();
       }),
       "taskSourceBody is required and must be specified"},
      {"UpdateTaskSource", Returns<TaskSource>([](const APIClient& c, const Context& x) {
         return c.TaskSourcesApi.UpdateTaskSource(x, "t1", "s1").Execute();
       }),
       "taskSourceBody is required and must be specified"},
      {"CreateTaskDestination", Returns<TaskDestination>([](const APIClient& c, const Context& x) {
         return c.TaskDestinationsApi.CreateTaskDestination(x, "t1").Execute();
       }),
       "taskDestinationBody is required and must be specified"},
      {"UpdateTaskDestination", Returns<TaskDestination>([](const APIClient& c, const Context& x) {
         return c.TaskDestinationsApi.UpdateTaskDestination(x, "t1", "d1").Execute();
       }),
       "taskDestinationBody is required and must be specified"},
      {"CreateTaskCallback", Returns<TaskCallback>([](const APIClient& c, const Context& x) {
         return c.TaskCallbacksApi.CreateTaskCallback(x, "t1").Execute();
       }),
       "taskCallbackBody is required and must be specified"},
      {"UpdateTaskCallback", Returns<TaskCallback>([](const APIClient& c, const Context& x) {
         return c.TaskCallbacksApi.UpdateTaskCallback(x, "t1", "c1").Execute();
       }),
       "taskCallbackBody is required and must be specified"},
      {"CreateTaskSchedule", Returns<TaskSchedule>([](const APIClient& c, const Context& x) {
         return c.TaskSchedulesApi.CreateTaskSchedule(x, "t1").Execute();
       }),
       "taskScheduleBody is required and must be specified"},
      {"UpdateTaskSchedule", Returns<TaskSchedule>([](const APIClient& c, const Context& x) {
         return c.TaskSchedulesApi.UpdateTaskSchedule(x, "t1").Execute();
       }),
       "taskScheduleBody is required and must be specified"},
  });
}

// Sends each metadata value through both RunTask and DeferRunTask, which must encode it
// identically.
TEST_F(TaskOperationsTest, TriggerMetadataBodies) {
  struct Case {
    std::string name;
    // The optional keeps two cases apart that an empty map alone could not: no metadata at all,
    // which is sent as null, and an empty map, which is sent as {}.
    std::optional<std::map<std::string, JsonValue>> metadata;
    std::string body;
  };
  // In the third case the order is by byte value, so "B" (0x42) comes before "a" (0x61). The
  // nested object is sorted too, x before y, its null member is kept, and the string is escaped
  // like any other body text.
  const Case cases[] = {
      {"absent", std::nullopt, "null\n"},
      {"empty", std::map<std::string, JsonValue>{}, "{}\n"},
      {"sorted and escaped",
       std::map<std::string, JsonValue>{
           {"z", "<&>"}, {"B", true}, {"a", JsonValue::Object{{"y", 2.5}, {"x", nullptr}}}},
       R"({"B":true,"a":{"x":null,"y":2.5},"z":"\u003c\u0026\u003e"})"
       "\n"},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message below, since the same expectations run for all three
    // cases and both operations.
    SCOPED_TRACE(c.name);
    auto run = client->TasksApi.RunTask(keyed, "t1");
    auto defer = client->TasksApi.DeferRunTask(keyed, "t1");
    // For the absent case the setter must not be called at all; passing an empty map in its place
    // would turn the expected null into {}.
    if (c.metadata) {
      // The setter hands back a request, and assigning it keeps the metadata for the Execute call
      // further down.
      run = run.TaskTriggerMetadata(*c.metadata);
      defer = defer.TaskTriggerMetadata(*c.metadata);
    }
    WireOutcome out;
    // Both lambdas ignore the client and context they are given, because run and defer were
    // already built from client and keyed. They capture those two by reference, which holds
    // because the sends finish within this pass of the outer loop.
    for (const WireRun& send :
         {Returns<TaskRunConfirm>([&](const APIClient&, const Context&) { return run.Execute(); }),
          Returns<TaskDeferRunConfirm>([&](const APIClient&, const Context&) { return defer.Execute(); })}) {
      kvtest::CapturedRequest r = Send(send, keyed, out);
      EXPECT_FALSE(out.error);
      EXPECT_EQ(r.body, c.body);
      EXPECT_EQ(r.Header("Content-Type"), "application/json");
      // The length counts bytes including the final newline: "null\n" gives 5 and "{}\n" gives 3.
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.body.size()));
    }
  }
}

// Compares the full request target, so a stray "?" with nothing after it would fail as well as a
// parameter with an empty value.
TEST_F(TaskOperationsTest, UnsetOptionalsSendNoQuery) {
  const WireRun runs[] = {
      Returns<TaskCollection>([](const APIClient& c, const Context& x) { return c.TasksApi.IndexTasks(x).Execute(); }),
      Returns<TaskRunConfirm>(
          [](const APIClient& c, const Context& x) { return c.TasksApi.RunDeferTask(x).Execute(); }),
      Returns<TaskNodesCollection>([](const APIClient& c, const Context& x) {
        // The empty execution id is deliberate input: its path segment stays empty, hence the
        // double slash in the third target.
        return c.TaskExecutionsApi.IndexProcessedNodesByTaskExecution(x, "").Execute();
      }),
      Returns<TaskSourceCollection>(
          [](const APIClient& c, const Context& x) { return c.TaskSourcesApi.IndexTaskSources(x, "t1").Execute(); }),
  };
  // Matched to runs by index, so the two arrays must keep the same order and length.
  const std::string targets[] = {"/api/v2/tasks", "/api/v2/tasks/-/action/run_defer",
                                 "/api/v2/task_executions//processed_nodes", "/api/v2/tasks/t1/task_sources"};
  for (size_t i = 0; i < std::size(runs); ++i) {
    // A new outcome for each run keeps an error from one call from being taken for an error of the
    // next.
    WireOutcome out;
    EXPECT_EQ(Send(runs[i], plain, out).target, targets[i]);
    EXPECT_FALSE(out.error);
  }
}

// Error answers whose body cannot become the model: an empty body still
// gives an empty model, a body of another content type gives the decoder's
// text and no model; an operation without a model keeps the status text.
TEST_F(TaskOperationsTest, ErrorBodiesThatDoNotDecode) {
  WireOutcome out;
  // The three calls stand for three ways of treating an error: a 409 with a picked model, a status
  // that reaches the fallback model, and a 404 that has no model.
  const WireRun pause = Returns<TaskActionConfirm>(
      [](const APIClient& c, const Context& x) { return c.TasksApi.PauseTask(x, "t1").Execute(); });
  const WireRun show = Returns<TaskSchedule>(
      [](const APIClient& c, const Context& x) { return c.TaskSchedulesApi.ShowTaskSchedule(x, "t1").Execute(); });
  const WireRun list = Returns<TaskExecutionCollection>(
      [](const APIClient& c, const Context& x) { return c.TaskExecutionsApi.IndexTaskExecutions(x).Execute(); });

  // The answer has to be queued before the request is sent, since the server gives it to the call
  // that follows. This body is empty although the content type promises JSON.
  server.Enqueue(kvtest::Answer(409, "Conflict", {{"Content-Type", "application/json"}}, ""));
  Send(pause, plain, out);
  // An ASSERT is needed here because the lines below dereference the error and would otherwise do
  // so even if there were none.
  ASSERT_TRUE(out.error && out.error->IsAPIError());
  EXPECT_EQ(out.error->Text(), "409 Conflict");
  ASSERT_NE(out.error->AsAPIError()->ModelAs<DataManagementError>(), nullptr);
  // An empty object shows that the model exists with no field set. If marshalling itself failed,
  // the "?" would stand in and the comparison would fail rather than dereference nothing.
  EXPECT_EQ(out.error->AsAPIError()->ModelAs<DataManagementError>()->MarshalJSON().value_or("?"), "{}");

  // The table has no picked model for 502 on this operation, so it takes the fallback and tries to
  // decode HTML. The decoder's message then replaces the status text, while the raw body stays
  // available on the error.
  server.Enqueue(kvtest::Answer(502, "Bad Gateway", {{"Content-Type", "text/html"}}, "<html>down</html>"));
  Send(show, plain, out);
  ASSERT_TRUE(out.error && out.error->IsAPIError());
  EXPECT_EQ(out.error->Text(), "undefined response type");
  EXPECT_FALSE(out.error->AsAPIError()->Model().has_value());
  EXPECT_EQ(out.error->AsAPIError()->Body(), "<html>down</html>");

  // Also HTML, but with no model to fill nothing is decoded, so the error keeps "404 Not Found"
  // instead of the decoder's message.
  server.Enqueue(kvtest::Answer(404, "Not Found", {{"Content-Type", "text/html"}}, "<html>no</html>"));
  Send(list, plain, out);
  ASSERT_TRUE(out.error && out.error->IsAPIError());
  EXPECT_EQ(out.error->Text(), "404 Not Found");
  EXPECT_FALSE(out.error->AsAPIError()->Model().has_value());
}

// A success answer is read into the operation's own result model; a delete
// does not look at the body.
TEST_F(TaskOperationsTest, SuccessAnswersFillTheResult) {
  server.Enqueue(
      kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, R"({"execution_id":"e9","msg":"started"})"));
  // Calls the operation directly instead of through Send, because the checks need the typed
  // result.
  auto run = client->TasksApi.RunTask(plain, "t1").Execute();
  ASSERT_FALSE(run.error);
  EXPECT_EQ(run.result.GetExecutionId(), "e9");

  // The charset parameter after the media type must not stop the body from being recognised as
  // JSON.
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json; charset=utf-8"}},
                                R"({"defer_id":"d7","msg":"deferred"})"));
  auto defer = client->TasksApi.DeferRunTask(plain, "t1").Execute();
  ASSERT_FALSE(defer.error);
  EXPECT_EQ(defer.result.GetDeferId(), "d7");

  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "text/html"}}, "<html>gone</html>"));
  // An HTML body would be an error for an operation that decodes its answer. Here the call
  // succeeds, and the text can still be read from the response.
  auto destroyed = client->TaskSchedulesApi.DestroyTaskSchedule(plain, "t1").Execute();
  EXPECT_FALSE(destroyed.error);
  ASSERT_NE(destroyed.response, nullptr);
  EXPECT_EQ(destroyed.response->Body, "<html>gone</html>");

  // A progress beyond 32 bits: the execution comes back as far as it was read.
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}},
                                R"({"id":"e1","progress":4294967328,"size_todo":5000000000})"));
  // 4294967328 is 2^32 + 32, so plain truncation to 32 bits would give a believable 32. The test
  // expects an error instead, with progress present but 0. The id before the bad field and
  // size_todo after it are both still filled.
  auto shown = client->TaskExecutionsApi.ShowTaskExecution(plain, "e1").Execute();
  ASSERT_TRUE(shown.error && shown.error->IsAPIError());
  EXPECT_EQ(shown.result.GetId(), "e1");
  EXPECT_TRUE(shown.result.HasProgress());
  EXPECT_EQ(shown.result.GetProgress(), 0);
  EXPECT_EQ(shown.result.GetSizeTodo(), 5000000000);
}

// A request can be executed repeatedly, even through a const object, and the second send must
// match the first in its target and its header names.
TEST_F(TaskOperationsTest, ARequestValueSendsAnewEachTime) {
  const ApiShowTaskExecutionRequest request = client->TaskExecutionsApi.ShowTaskExecution(keyed, "e1");
  request.Execute();
  request.Execute();
  auto seen = server.Requests();
  // Stops the test if a request is missing, since the lines below index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, seen[1].target);
  EXPECT_EQ(seen[0].HeaderNames(), seen[1].HeaderNames());

  // Credentials the call context carries outside its API keys still reach an
  // operation that sends no API key.
  client->TaskExecutionsApi.ShowTaskExecution(keyed.WithValue(ContextAccessToken, std::string("tok")), "e1").Execute();
  // The last captured request is the third one, sent with the token. Comparing the whole list of
  // values also proves that there is exactly one Authorization header.
  EXPECT_EQ(server.Requests().back().HeaderValues("Authorization"), std::vector<std::string>{"Bearer tok"});
}

}  // namespace
}  // namespace sdk
