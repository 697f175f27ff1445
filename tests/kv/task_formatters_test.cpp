// The six task and execution formatters, text and JSON, byte for byte, in a
// fixed time zone.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "sdk/model_task.h"
#include "sdk/model_task_execution.h"
#include "sdk/model_task_node.h"
#include "src/cli/app.h"
#include "src/client/action.h"
#include "src/client/output/colors.h"
#include "src/client/output/print.h"
#include "src/commands/exit_status.h"
#include "src/tasks/formatters/defer_formatter.h"
#include "src/tasks/formatters/execution_formatter.h"
#include "src/tasks/formatters/executions_formatter.h"
#include "src/tasks/formatters/processed_nodes_formatter.h"
#include "src/tasks/formatters/task_formatter.h"
#include "src/tasks/formatters/tasks_formatter.h"
#include "tests/support/test_seams.h"
#include "tests/support/zone_scope.h"

namespace kv::tasks {
namespace {

using client::StripColors;

// Every test runs in Central European time.
class TaskFormattersTest : public ::testing::Test {
 private:
  // A member, so the zone is set before each test body makes and prints its dates. The expected
  // tables depend on it: a July date shows as CEST (UTC+2), a January one as CET (UTC+1), and the
  // year 1 as LMT, Berlin's mean time, 53 min 28 s ahead of UTC.
  kv::test::ZoneScope zone_{"Europe/Berlin"};
};

// Sets the id and progress only. Fields left unset have no key in the JSON form, so tests that
// need nodes, sizes or times must set them themselves.
sdk::TaskExecution Execution(std::string id, int32_t progress) {
  sdk::TaskExecution execution;
  execution.SetId(std::move(id));
  execution.SetProgress(progress);
  return execution;
}

// Sets all four texts even when they are empty, so each keeps its key in JSON with the value "".
// No last execution is set, which the formatters treat differently from one that is present.
sdk::Task Task(std::string id, std::string name, std::string comment, std::string created_by) {
  sdk::Task task;
  task.SetId(std::move(id));
  task.SetName(std::move(name));
  task.SetComment(std::move(comment));
  task.SetCreatedBy(std::move(created_by));
  return task;
}

// The text form as printed to a terminal (with colours) or elsewhere, without
// Print's own line break.
std::string Text(const client::Formatter& formatter, bool terminal = true) {
  TestConsole console(terminal);
  // A failure comes back as text, so the caller's comparison fails with the error's own words in
  // the test output.
  if (auto error = client::Print(console, {}, false, formatter)) return "error: " + error->Text();
  std::string out = console.OutText();
  // Drops exactly one character, so a labelled form still ends in its own line break while a table
  // ends in its last rule. The output must not be empty here: pop_back on an empty string is
  // undefined.
  out.pop_back();
  return out;
}

// The JSON form as printed, without Print's own line break.
std::string Json(const client::Formatter& formatter) {
  TestConsole console;
  // The third argument chooses JSON. An empty list still gets Print's line break, which is why
  // removing one character below leaves "" for it.
  if (auto error = client::Print(console, {}, true, formatter)) return "error: " + error->Text();
  std::string out = console.OutText();
  out.pop_back();
  return out;
}

TEST_F(TaskFormattersTest, TaskLinesWithAndWithoutLastExecution) {
  sdk::Task task = Task("65a1b2c3d4e5f60718293a4b", "nightly", "to archive", "ann");
  // Labels are right-aligned in 12 columns: 5 spaces and "Task ID", 2 spaces and "Created by".
  // Without a last execution there is no status line at all.
  EXPECT_EQ(Text(TaskFormatter(task), false),
            "     Task ID: 65a1b2c3d4e5f60718293a4b\n"
            "        Name: nightly\n"
            "     Comment: to archive\n"
            "  Created by: ann\n");
  task.SetLastExecution(Execution("e", 0x20));
  // The colour codes stand around the label and the status word only. The padding is counted
  // without them, so the columns are the same as in the plain form.
  EXPECT_EQ(Text(TaskFormatter(task)),
            "     \x1b[34mTask ID\x1b[0m: 65a1b2c3d4e5f60718293a4b\n"
            "        \x1b[34mName\x1b[0m: nightly\n"
            "     \x1b[34mComment\x1b[0m: to archive\n"
            "  \x1b[34mCreated by\x1b[0m: ann\n"
            " \x1b[34mLast Status\x1b[0m: \x1b[32mdone\x1b[0m\n");
  // Keys come in alphabetical order, indented one space per level. Progress stays the raw number,
  // 0x20 written as 32, where the text form says "done".
  EXPECT_EQ(Json(TaskFormatter(task)),
            "{\n"
            " \"comment\": \"to archive\",\n"
            " \"created_by\": \"ann\",\n"
            " \"id\": \"65a1b2c3d4e5f60718293a4b\",\n"
            " \"last_execution\": {\n"
            "  \"id\": \"e\",\n"
            "  \"progress\": 32\n"
            " },\n"
            " \"name\": \"nightly\"\n"
            "}\n");
}

TEST_F(TaskFormattersTest, TasksTable) {
  sdk::Task run = Task("65a1b2c3d4e5f60718293a4b", "nightly", "", "ann");
  // Progress 0xC0 is shown as "error". The other task has no execution at all and must read
  // "not_activated", not an empty cell.
  run.SetLastExecution(Execution("e", 0xC0));
  const sdk::Task never_run = Task("x", "b", "weekly", "bob");
  const std::string text = Text(TasksFormatter({run, never_run}));
  // The layout is compared without colours, which also shows that the column widths ignore the
  // escape codes. The first column is 24 wide, set by the longer id; the footer label needs only
  // 17.
  EXPECT_EQ(StripColors(text),
            "+--------------------------+-----------+---------+------------+-----------------------+\n"
            "| TASK ID                  | TASK NAME | COMMENT | CREATED BY | LAST EXECUTION STATUS |\n"
            "+--------------------------+-----------+---------+------------+-----------------------+\n"
            "| 65a1b2c3d4e5f60718293a4b | nightly   |         | ann        | error                 |\n"
            "| x                        | b         | weekly  | bob        | not_activated         |\n"
            "+--------------------------+-----------+---------+------------+-----------------------+\n"
            "| NUMBER OF TASK(S)        | 2         |         |            |                       |\n"
            "+--------------------------+-----------+---------+------------+-----------------------+");
  // The reset follows the word directly, so the cell's padding is not painted with the red
  // background.
  EXPECT_NE(text.find("\x1b[41merror\x1b[0m"), std::string::npos);
  EXPECT_NE(text.find("\x1b[2mnot_activated\x1b[0m"), std::string::npos);
}

TEST_F(TaskFormattersTest, EmptyTasksTableAndJson) {
  // With no rows the footer label sets the first column, 17 characters, and a single rule parts
  // header and footer. The text is compared as printed for a terminal, so an empty table holds no
  // colour codes either.
  EXPECT_EQ(Text(TasksFormatter({})),
            "+-------------------+-----------+---------+------------+-----------------------+\n"
            "| TASK ID           | TASK NAME | COMMENT | CREATED BY | LAST EXECUTION STATUS |\n"
            "+-------------------+-----------+---------+------------+-----------------------+\n"
            "| NUMBER OF TASK(S) | 0         |         |            |                       |\n"
            "+-------------------+-----------+---------+------------+-----------------------+");
  EXPECT_EQ(Json(TasksFormatter({})), "");
  // A list is written as one object after another, each with its own line break, with no array
  // brackets or commas. That is why an empty list gives nothing rather than "[]".
  EXPECT_EQ(Json(TasksFormatter({Task("a", "", "", ""), Task("b", "", "", "")})),
            "{\n \"comment\": \"\",\n \"created_by\": \"\",\n \"id\": \"a\",\n \"name\": \"\"\n}\n"
            "{\n \"comment\": \"\",\n \"created_by\": \"\",\n \"id\": \"b\",\n \"name\": \"\"\n}\n");
}

TEST_F(TaskFormattersTest, ServerTextsCannotBreakTheLayout) {
  // A line break, a clear-screen sequence and a DEL byte: each would disturb a terminal if printed
  // as it came.
  const sdk::Task task = Task("a", "two\nlines", "\x1b[2Jclear", "ann\x7f");
  // One row makes 7 lines: four rules, the header, the row and the footer. The last has no line
  // break left after Text, so 6 are counted; a raw break in the name would make it 7.
  const std::string table = Text(TasksFormatter({task}));
  EXPECT_EQ(table.find("\x1b[2J"), std::string::npos);
  // Header, rules, one row, footer: no line more.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 6);
  const std::string lines = Text(TaskFormatter(task));
  // One break for each of the four labelled lines. The break inside the name must not add a fifth.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
  EXPECT_EQ(lines.find("\x1b[2J"), std::string::npos);
  // JSON keeps the texts, escaped.
  EXPECT_NE(Json(TaskFormatter(task)).find("\"two\\nlines\""), std::string::npos);

  // A name with U+202E ... U+202C would read "reportexe.png": it is shown
  // escaped, in the table, the lines and JSON alike. The Arabic comment
  // stays as it is.
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
  // The bytes E2 80 AE and E2 80 AC are the UTF-8 forms of the two marks. The hex escape ends
  // before "gnp" because g is no hex digit; a name going on with a to f there would be read as
  // part of the escape.
  const sdk::Task reversed = Task("b", "report\xE2\x80\xAEgnp.exe\xE2\x80\xAC", arabic, "ann");
  // Each mark becomes six plain characters, a backslash included. In JSON the same text is a valid
  // escape, so a reader gets the original name back.
  const std::string escaped = "report\\u202egnp.exe\\u202c";
  const std::string reversed_table = Text(TasksFormatter({reversed}), false);
  // Width is counted in characters, not bytes: the Arabic word is 5 letters in 10 bytes, so it
  // gets two blanks to fill the 7 of "COMMENT", then the one before the border.
  EXPECT_NE(reversed_table.find("| b                 | " + escaped + " | " + arabic + "   | ann        |"),
            std::string::npos)
      << reversed_table;
  EXPECT_NE(Text(TaskFormatter(reversed), false).find("Name: " + escaped + "\n"), std::string::npos);
  const std::string json = Json(TaskFormatter(reversed));
  EXPECT_NE(json.find("\"name\": \"" + escaped + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"comment\": \"" + arabic + "\""), std::string::npos) << json;
}

TEST_F(TaskFormattersTest, DeferLineAndJson) {
  EXPECT_EQ(Text(DeferFormatter("dfr-1"), false), "    Defer ID: dfr-1\n");
  EXPECT_EQ(Json(DeferFormatter("dfr-1")), "{\n \"defer_id\": \"dfr-1\"\n}\n");
}

TEST_F(TaskFormattersTest, ExecutionLines) {
  sdk::TaskExecution execution = Execution("65a1b2c3d4e5f60718293a4c", 0x4);
  execution.SetNodesDone(3);
  execution.SetNodesTodo(5);
  // Sizes use decimal units with two digits: 2048 / 1000 = 2.048, shown as 2.05 kB.
  execution.SetSizeDone(2048);
  execution.SetSizeTodo(2048);
  execution.SetTask(Task("65a1b2c3d4e5f60718293a4b", "nightly", "c", "ann"));
  EXPECT_EQ(Text(ExecutionFormatter(execution), false),
            "          ID: 65a1b2c3d4e5f60718293a4c\n"
            "     Task ID: 65a1b2c3d4e5f60718293a4b\n"
            "        Name: nightly\n"
            "     Comment: c\n"
            "  Created by: ann\n"
            "       Nodes: 3 / 5\n"
            "        Size: 2.05 kB / 2.05 kB\n"
            "      Status: in progress\n");
  const std::string text = Text(ExecutionFormatter(execution));
  // 3 of 5: the done figure plain green; equal sizes: both bold green.
  EXPECT_NE(text.find("\x1b[32m3\x1b[0m / \x1b[32;1m5\x1b[0m"), std::string::npos) << text;
  // Finished and total are coloured by comparing the two, so equal values look alike while 3 of 5
  // nodes do not.
  EXPECT_NE(text.find("\x1b[32;1m2.05 kB\x1b[0m / \x1b[32;1m2.05 kB\x1b[0m"), std::string::npos) << text;

  // Without task: the four task lines stay, empty, and no Last Status.
  EXPECT_EQ(Text(ExecutionFormatter(sdk::TaskExecution()), false),
            "          ID: \n"
            "     Task ID: \n"
            "        Name: \n"
            "     Comment: \n"
            "  Created by: \n"
            "       Nodes: 0 / 0\n"
            "        Size: 0.00 B / 0.00 B\n"
            "      Status: not_activated\n");
  // The zeros that the text form shows for nodes and size are not written to JSON: only the two
  // fields that were set appear.
  EXPECT_EQ(Json(ExecutionFormatter(Execution("e", 5))), "{\n \"id\": \"e\",\n \"progress\": 5\n}\n");
}

// The labelled lines, written as they are made, carry their colours to a
// terminal only, and a server text's own escape sequence reaches neither:
// elsewhere the output holds no escape byte at all, and on a terminal it is
// the same lines with their colours.
TEST_F(TaskFormattersTest, LabelledLinesColouredOnlyOnATerminal) {
  sdk::TaskExecution execution = Execution("e1", 0x4);
  execution.SetNodesDone(3);
  execution.SetNodesTodo(5);
  // The name carries a red sequence (31) and a byte that is not valid UTF-8. Labels use blue (34),
  // so a 31 in this output could come only from the name.
  sdk::Task task = Task("t1", "a\x1b[31mred\xff", "c", "ann");
  task.SetLastExecution(Execution("e0", 0x8));
  execution.SetTask(task);
  // The formatters are kept outside the loop because it holds plain pointers to them. Each is
  // printed twice, so formatting must not use up its state.
  const TaskFormatter task_lines(task);
  const ExecutionFormatter execution_lines(execution);
  const DeferFormatter defer_line("dfr-1");
  for (const client::Formatter* formatter :
       std::initializer_list<const client::Formatter*>{&task_lines, &execution_lines, &defer_line}) {
    const std::string coloured = Text(*formatter, true);
    const std::string plain = Text(*formatter, false);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
    EXPECT_EQ(coloured.find("\x1b[31m"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\x1b[34m"), std::string::npos) << coloured;
    // Removing the colours must give exactly the plain form, so both outputs escape the name in
    // the same way.
    EXPECT_EQ(StripColors(coloured), plain);
    EXPECT_TRUE(plain.ends_with("\n")) << plain;
  }
}

TEST_F(TaskFormattersTest, ExecutionsTable) {
  // No start time is set: the table reads it from the id, whose first 8 hex digits are seconds
  // since 1970. 0x64AD5F1B is 1689083675, 13:54:35 UTC, shown as 15:54 CEST. The upper-case id is
  // printed in lower case.
  sdk::TaskExecution finished = Execution("64AD5F1B0000000000000ABC", 0x20);
  finished.SetFinishedAt(sdk::DateTime::FromCivil(2023, 7, 11, 14, 5, 59));
  finished.SetNodesDone(5);
  finished.SetNodesTodo(5);
  finished.SetSizeDone(1000);
  finished.SetSizeTodo(1000);
  // An id that is not 24 hex digits is shown as all zeros, so its start falls on the epoch, 01:00
  // CET. The unset finish time prints as the year 1 instead of a blank.
  const sdk::TaskExecution odd_id = Execution("abc", 0x1);
  EXPECT_EQ(Text(ExecutionsFormatter({finished, odd_id}), false),
            "╭──────────────────────────┬──────────────────────┬──────────────────────┬───────┬───────────────────┬────"
            "─────────╮\n"
            "│ ID                       │ STARTED AT           │ FINISHED AT          │ NODES │ SIZE              │ "
            "STATUS      │\n"
            "├──────────────────────────┼──────────────────────┼──────────────────────┼───────┼───────────────────┼────"
            "─────────┤\n"
            "│ 64ad5f1b0000000000000abc │ 11 Jul 23 15:54 CEST │ 11 Jul 23 16:05 CEST │ 5 / 5 │ 1.00 kB / 1.00 kB │ "
            "done        │\n"
            "│ 000000000000000000000000 │ 01 Jan 70 01:00 CET  │ 01 Jan 01 00:53 LMT  │ 0 / 0 │ 0.00 B / 0.00 B   │ "
            "calculating │\n"
            "╰──────────────────────────┴──────────────────────┴──────────────────────┴───────┴───────────────────┴────"
            "─────────╯");
  EXPECT_EQ(Json(ExecutionsFormatter({})), "");
  EXPECT_EQ(Json(ExecutionsFormatter({Execution("a", 1), Execution("b", 2)})),
            "{\n \"id\": \"a\",\n \"progress\": 1\n}\n{\n \"id\": \"b\",\n \"progress\": 2\n}\n");
}

TEST_F(TaskFormattersTest, ProcessedNodesTable) {
  sdk::TaskNode copied;
  copied.SetStatus("copied");
  copied.SetSourcePath("/src/a");
  copied.SetDestinationPath("/dst/a");
  copied.SetSize(1540);
  // Late evening UTC, so the local date moves on: the table shows 00:30:09 on 6 January, while
  // JSON keeps 23:30:09Z on the 5th.
  copied.SetTime(sdk::DateTime::FromCivil(2024, 1, 5, 23, 30, 9));
  sdk::TaskNode source_only;
  source_only.SetStatus("error");
  source_only.SetSourcePath("/src/b");
  // Set but empty, unlike the node below, where it is unset. The PATH column prefers the
  // destination and falls back to the source when the destination is empty; with neither, the cell
  // is blank.
  source_only.SetDestinationPath("");
  sdk::TaskNode bare;
  EXPECT_EQ(Text(ProcessedNodesFormatter({copied, source_only, bare}), false),
            "╭────────┬────────┬─────────┬────────────────────────╮\n"
            "│ STATUS │ PATH   │ SIZE    │ TIME                   │\n"
            "├────────┼────────┼─────────┼────────────────────────┤\n"
            "│ copied │ /dst/a │ 1.54 kB │ 06 Jan 24 00:30:09 CET │\n"
            "│ error  │ /src/b │ 0.00 B  │ 01 Jan 01 00:53:28 LMT │\n"
            "│        │        │ 0.00 B  │ 01 Jan 01 00:53:28 LMT │\n"
            "╰────────┴────────┴─────────┴────────────────────────╯");
  EXPECT_EQ(Json(ProcessedNodesFormatter({copied})),
            "{\n \"destination_path\": \"/dst/a\",\n \"size\": 1540,\n \"source_path\": \"/src/a\",\n"
            " \"status\": \"copied\",\n \"time\": \"2024-01-05T23:30:09Z\"\n}\n");
}

// A value the JSON writer refuses (NaN) ends the run with the formatter's
// fatal line; the text form of the same value prints.
TEST_F(TaskFormattersTest, JsonFailureIsFatalWithItsMessage) {
  // JSON has no way to write NaN, so one such field makes the whole object fail. The table and
  // lines do not show bandwidth or speed, so their text is unaffected.
  sdk::TaskExecution execution = Execution("e", 0x20);
  execution.SetBandwidth(std::numeric_limits<float>::quiet_NaN());
  sdk::TaskNode node;
  node.SetSpeed(std::numeric_limits<float>::quiet_NaN());
  const struct {
    std::shared_ptr<client::Formatter> formatter;
    std::string_view failure;
  } cases[] = {
      {std::make_shared<ExecutionFormatter>(execution), kMarshalTaskFailure},
      {std::make_shared<ExecutionsFormatter>(std::vector{execution}), kMarshalTaskFailure},
      {std::make_shared<ProcessedNodesFormatter>(std::vector{node}), kMarshalNodeFailure},
  };
  for (const auto& c : cases) {
    for (bool json : {true, false}) {
      // A new console for each run, so the checks on empty output and on the first error line see
      // nothing of the run before.
      TestConsole console;
      Logger logger(console);
      // The formatter goes through a whole app run, since the exit status and the fatal line are
      // made from what the run returns, not by the formatter alone.
      cli::App app{.name = "kv", .action = client::WithRunState([&](cli::Context& context, client::RunState& run) {
                                   return client::PrintResult(context, run, *c.formatter, c.failure);
                                 })};
      cli::Runtime runtime{.console = console};
      const Seams seams = test::QuietSeams(console, logger);
      // The run state holds only a pointer to the seams, so they must outlive the call to Run
      // below.
      runtime.data = client::RunState{.seams = &seams, .json = json};
      const int status = commands::ExitStatus(cli::Run(app, {}, runtime), logger);
      if (json) {
        EXPECT_EQ(status, 1) << c.failure;
        // The failure must leave no partial JSON on standard output, where a script could take it
        // for a result.
        EXPECT_EQ(console.OutText(), "");
        // Only the start is compared: the level, the formatter's message and the presence of an
        // error. The error's own wording is left open.
        EXPECT_TRUE(console.ErrText().starts_with("level=fatal msg=\"" + std::string(c.failure) + "\" error="))
            << console.ErrText();
      } else {
        EXPECT_EQ(status, 0) << c.failure;
        EXPECT_NE(console.OutText(), "");
      }
    }
  }
}

}  // namespace
}  // namespace kv::tasks
