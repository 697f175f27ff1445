// Stored default options of copy and move: the alias's "default_flags" for
// the command's name stand in for options not given on the command line,
// and put their metadata items in front of the given ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "src/cli/app.h"
#include "src/client/run_state.h"
#include "src/commands/exit_status.h"
#include "src/tasks/options/callback_option.h"
#include "src/tasks/options/default_options.h"
#include "src/tasks/options/task_flags.h"
#include "src/tasks/options/task_metadata.h"
#include "src/tasks/options/task_options.h"
#include "tests/fake/sim_server.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_seams.h"

namespace kv::tasks {
namespace {

using Args = std::vector<std::string>;

// Checks how the default options stored in an alias combine with the command line of copy and
// move. RunCommand builds a small program around the real option flags and the ApplyDefaultOptions
// hook, and its action copies what it reads into a Seen; since the hook runs before the action, a
// failing hook leaves the command field empty. The tables of cases compare those fields with fixed
// text. The fixture at the end runs the whole program with a configuration file and a simulated
// server, to check how failures are printed and that no request goes out.
struct Seen {
  int status = 0;
  std::string reported;  // the ordinary error that ended the run
  std::string command;   // the command whose action ran
  std::string options;   // GetOptions as JSON
  std::string name;
  bool no_run = false;
  std::string task_md, files_md, trigger_md;
};

// Renders metadata for comparison. An option that was not given reads "absent", which keeps it
// apart from a map without items, "{}". Being a std::map, it lists its keys in sorted order, so
// the expected texts say nothing about the order in which items were read.
template <class Value>
std::string MapText(const std::optional<std::map<std::string, Value>>& map) {
  if (!map) return "absent";
  std::string text;
  for (const auto& [key, value] : *map) {
    // The choice has to be made at compile time: std::string has no AsString, so an ordinary if
    // would not compile for maps of strings.
    if constexpr (std::is_same_v<Value, std::string>) {
      text += (text.empty() ? "" : ",") + key + "=" + value;
    } else {
      text += (text.empty() ? "" : ",") + key + "=" + value.AsString();
    }
  }
  return "{" + text + "}";
}

// Runs "copy"/"cp"/"move"/"mv" ARGS with the stored defaults `stored`
// (command name -> JSON text) in the selected alias.
Seen RunCommand(const std::map<std::string, std::string>& stored, const Args& args) {
  Seen seen;
  // Captures seen by reference, which is sound because cli::Run calls the action before RunCommand
  // returns.
  auto record = [&seen](cli::Context& context) -> std::optional<cli::Failure> {
    seen.command = context.command().name;
    auto options = GetOptions(context, flag::kTaskOptions);
    // An error from GetOptions is stored as text instead of failing the action, so a case can
    // expect either JSON or a message while the status stays 0.
    seen.options = options ? options->MarshalJSON().value_or("?") : options.error().message;
    seen.name = context.Get(cli::Flag<std::string>{"name"});
    seen.no_run = context.Get(cli::Flag<bool>{"no-run"});
    seen.task_md = MapText(GetMetadata(context, flag::kTaskMd));
    seen.files_md = MapText(GetFilesMetadata(context, flag::kFilesMd));
    seen.trigger_md = MapText(GetMetadata(context, flag::kTriggerMd));
    return {};
  };
  // These three are declared by hand because the tests read or pass them; the options under test
  // come from the functions that define the flags.
  std::vector<cli::Option> options{{.name = "no-run", .kind = cli::BoolKind{}},
                                   {.name = "name", .aliases = {"n"}},
                                   {.name = "comment"}};
  for (auto& option : OptionFlags()) options.push_back(std::move(option));
  for (auto& option : MetadataFlags()) options.push_back(std::move(option));
  options.push_back(CallbackFlag());
  options.push_back(TriggerMetadataFlag());
  // Both commands get the same options, hook and action, so a difference between their results
  // comes from the stored set chosen for the command.
  cli::App app{.name = "kv",
               .commands = {{.name = "copy", .aliases = {"cp"}, .options = options, .before = ApplyDefaultOptions,
                             .action = record},
                            {.name = "move", .aliases = {"mv"}, .options = options, .before = ApplyDefaultOptions,
                             .action = record}}};
  // The declaration order matters: the seams are built from the console and the logger, and the
  // state points to the seams, so each has to outlive what follows it.
  TestConsole console;
  Logger logger(console);
  const Seams seams = test::QuietSeams(console, logger);
  client::RunState state{.seams = &seams};
  // Has to be set before the state is moved into the runtime below; a later change to this
  // variable would not reach the run.
  state.current.CurrentAlias().default_flags = stored;
  cli::Runtime runtime{.console = console, .data = std::move(state)};
  std::optional<cli::Failure> failure = cli::Run(app, args, runtime);
  // Ended as kv ends a run; an ordinary error's message is kept in reported.
  seen.status = commands::ExitStatus(failure, logger);
  // For other kinds of failure reported stays empty, and the status has to tell them.
  if (failure && failure->kind == cli::Failure::Kind::kOrdinary) seen.reported = failure->message;
  return seen;
}

// Fractions are cut toward zero: 5.9 gives 5 and -0.5 gives 0. The range of priority is not
// checked when the default is applied: 12 passes the hook, and GetOptions in the action then
// answers with "Priority should be 0-9", so the status is still 0. 4294967297.75 shows that a
// value beyond 32 bits keeps its whole part.
TEST(DefaultOptions, StoredValuesStandInForOptionsNotGiven) {
  struct Case {
    std::string stored;  // under "copy"
    Args args;
    std::string options;
  } cases[] = {
      {R"({"priority":5})", {"copy"}, R"({"priority":5})"},
      {R"({"priority":5})", {"copy", "--priority", "3"}, R"({"priority":3})"},
      {R"({"priority":5.9})", {"copy"}, R"({"priority":5})"},
      {R"({"priority":-0.5})", {"copy"}, R"({"priority":0})"},
      {R"({"priority":9.9e0})", {"copy"}, R"({"priority":9})"},
      {R"({"priority":12})", {"copy"}, "Priority should be 0-9"},
      // Integers are read exactly, not through a double.
      {R"({"context-uid":9223372036854775807,"gid":-9223372036854775808})", {"copy"},
       R"({"context_gid":-9223372036854775808,"context_uid":9223372036854775807})"},
      {R"({"uid":4294967297.75})", {"copy"}, R"({"context_uid":4294967297})"},
      // An alias works like the name; the last name read wins.
      {R"({"R":true})", {"copy"}, R"({"recursive":true})"},
      {R"({"recursive":false,"R":true})", {"copy"}, R"({"recursive":true})"},
      {R"({"R":true})", {"copy", "--recursive=false"}, R"({"recursive":false})"},
      {R"({"wd":"/w","ignore-hidden":false,"parallel":4,"overwrite":true})", {"copy"},
       R"({"ignore_hidden":false,"overwrite":true,"parallel":4,"working_dir":"/w"})"},
      // Members that name no option are ignored; a later member wins.
      {R"({"json":true,"priority":1,"priority":2})", {"copy"}, R"({"priority":2})"},
      {"null", {"copy"}, "{}"},
      {"{}", {"copy"}, "{}"},
  };
  for (const auto& c : cases) {
    Seen seen = RunCommand({{"copy", c.stored}}, c.args);
    EXPECT_EQ(seen.status, 0) << c.stored << ": " << seen.reported;
    EXPECT_EQ(seen.options, c.options) << c.stored;
  }

  // Defaults also reach options outside the task options. The name is stored under its alias "n"
  // and read back under "name".
  Seen seen = RunCommand({{"copy", R"({"no-run":true,"n":"stored name","comment":"c"})"}}, {"copy"});
  EXPECT_TRUE(seen.no_run);
  EXPECT_EQ(seen.name, "stored name");
}

// The set is looked up by the command's full name even when the alias was typed, so cp uses the
// set of copy and mv that of move. A command without a set of its own runs with no defaults and
// does not borrow the other's.
TEST(DefaultOptions, StoredSetsBelongToTheCommandName) {
  const std::map<std::string, std::string> stored{{"copy", R"({"priority":1})"}, {"move", R"({"priority":2})"}};
  EXPECT_EQ(RunCommand(stored, {"cp"}).options, R"({"priority":1})");
  EXPECT_EQ(RunCommand(stored, {"copy"}).options, R"({"priority":1})");
  EXPECT_EQ(RunCommand(stored, {"mv"}).options, R"({"priority":2})");
  EXPECT_EQ(RunCommand({{"copy", R"({"priority":1})"}}, {"move"}).options, "{}");
  EXPECT_EQ(RunCommand({}, {"copy"}).options, "{}");
}

// Metadata adds to a given option instead of standing in for a missing one, and for a repeated key
// the last item wins. In the case with "md" and "trigger-md" the list starts as y=2; the items of
// trigger-md go in front, giving x=0, z=0, y=2, and then those of md, giving x=1, x=0, z=0, y=2.
// So x ends as 0.
TEST(DefaultOptions, StoredMetadataComesFirstOnlyWhenTheOptionIsGiven) {
  struct Case {
    std::string stored;
    Args args;
    std::string task_md, trigger_md;
  } cases[] = {
      {R"({"task-md":["a=1"]})", {"copy"}, "absent", "absent"},
      {R"({"task-md":["a=1"]})", {"copy", "--task-md", "b=2"}, "{a=1,b=2}", "absent"},
      {R"({"task-md":["a=1","c=3"]})", {"copy", "--task-md", "a=2"}, "{a=2,c=3}", "absent"},
      // Each name's items go in front of those combined so far: name, then
      // aliases.
      {R"({"md":["x=1"],"trigger-md":["x=0","z=0"]})", {"copy", "--md", "y=2"}, "absent", "{x=0,y=2,z=0}"},
      // Anything but a non-empty array of strings is ignored.
      {R"({"task-md":"a=1"})", {"copy", "--task-md", "b=2"}, "{b=2}", "absent"},
      {R"({"task-md":["a=1",2]})", {"copy", "--task-md", "b=2"}, "{b=2}", "absent"},
      {R"({"task-md":[],"trigger-md":null})", {"copy", "--task-md", "b=2", "--md", "t=1"}, "{b=2}", "{t=1}"},
  };
  for (const auto& c : cases) {
    Seen seen = RunCommand({{"copy", c.stored}}, c.args);
    // Stored metadata of the wrong type is skipped without an error, unlike a wrong value for an
    // option such as priority, which ends the run.
    EXPECT_EQ(seen.status, 0) << c.stored << ": " << seen.reported;
    EXPECT_EQ(seen.task_md, c.task_md) << c.stored;
    EXPECT_EQ(seen.trigger_md, c.trigger_md) << c.stored;
  }
}

// One stored item may hold several pairs. " a=1 , b=2," falls into "a=1", "b=2" and an empty piece
// that is dropped, and the next array element adds "c=3" before the given "d=4".
TEST(DefaultOptions, StoredItemsAreSplitAtCommasLikeTheCommandLine) {
  struct Case {
    std::string stored;
    Args args;
    std::string task_md, files_md, trigger_md;
  } cases[] = {
      {R"({"files-md":["f=1,g=2"]})", {"copy", "--files-md", "h=3"}, "absent", "{f=1,g=2,h=3}", "absent"},
      // Each piece is trimmed; empty pieces hold no "=" and are dropped.
      {R"({"task-md":[" a=1 , b=2,", "c=3"]})", {"copy", "--task-md", "d=4"}, "{a=1,b=2,c=3,d=4}", "absent",
       "absent"},
      // Pieces of the command line still win over stored pieces.
      {R"({"md":["x=1,y=1"]})", {"copy", "--trigger-md", "y=2,z=2"}, "absent", "absent", "{x=1,y=2,z=2}"},
  };
  for (const auto& c : cases) {
    Seen seen = RunCommand({{"copy", c.stored}}, c.args);
    EXPECT_EQ(seen.status, 0) << c.stored << ": " << seen.reported;
    EXPECT_EQ(seen.task_md, c.task_md) << c.stored;
    EXPECT_EQ(seen.files_md, c.files_md) << c.stored;
    EXPECT_EQ(seen.trigger_md, c.trigger_md) << c.stored;
  }
  // A stored item reads exactly as the same text typed first on the command
  // line: a value holding "=" and blanks inside a piece included.
  const std::string item = "k= a=b ,  ,l==,m";
  // The item holds no quote or backslash, so it can be pasted into the JSON text without escaping.
  Seen stored = RunCommand({{"copy", R"({"files-md":[")" + item + R"("]})"}}, {"copy", "--files-md", "n=1"});
  Seen typed = RunCommand({}, {"copy", "--files-md", item, "--files-md", "n=1"});
  EXPECT_EQ(stored.files_md, typed.files_md);
  // Pins the text itself, since the comparison above would also pass if both runs were wrong in
  // the same way. The key ends at the first "=", so k has the value " a=b" and l the value "=";
  // "m" has no "=" and is dropped.
  EXPECT_EQ(typed.files_md, "{k= a=b,l==,n=1}");
}

// Here a stored value cannot be converted, or the set is not a JSON object. 9223372036854775808 is
// one more than the largest signed 64-bit integer, and 1e19 is beyond it too. The message names
// the option as it was stored, so the alias R is reported as R and not as recursive.
TEST(DefaultOptions, WrongStoredValuesEndTheRunBeforeTheAction) {
  struct Case {
    std::string stored;
    std::string error;
  } cases[] = {
      {R"({"priority":"5"})", "stored default of flag priority: expected a number, found string"},
      {R"({"priority":null})", "stored default of flag priority: expected a number, found null"},
      {R"({"priority":1e19})", "stored default of flag priority: 1e19 is out of range"},
      {R"({"uid":1e400})", "stored default of flag uid: 1e400 is out of range"},
      {R"({"gid":9223372036854775808})", "stored default of flag gid: 9223372036854775808 is out of range"},
      {R"({"R":"yes"})", "stored default of flag R: expected a boolean, found string"},
      {R"({"name":1})", "stored default of flag name: expected a string, found number"},
      {R"({"callback":"filter:./a.py"})", "stored default of flag callback: no stored value is accepted, found string"},
      {R"([1])", "Unable to create input source with context: inner error: \n'expected a JSON object, found array'"},
      {R"("x")", "Unable to create input source with context: inner error: \n'expected a JSON object, found string'"},
  };
  for (const auto& c : cases) {
    // The --comment given here is none of the options with a wrong stored value, so it keeps none
    // of those values from being read.
    Seen seen = RunCommand({{"copy", c.stored}}, {"cp", "--comment", "x"});
    EXPECT_EQ(seen.status, 1) << c.stored;
    EXPECT_EQ(seen.reported, c.error) << c.stored;
    EXPECT_EQ(seen.command, "") << c.stored << ": the action ran";
  }
  // The option given on the command line is not read from the store.
  EXPECT_EQ(RunCommand({{"copy", R"({"priority":"5"})"}}, {"copy", "--priority", "4"}).options, R"({"priority":4})");
}

// The whole program: the hook of the real copy and move commands, with the
// configuration file of the run, and nothing sent to the server.
class KvCopyDefaults : public ::testing::Test {
 protected:
  // Start returns an error when it fails, so an empty result means success. The server is started
  // here because Kv writes its address into the configuration file.
  void SetUp() override {
    server_.AddUser("u", "pw");
    ASSERT_FALSE(server_.Start());
  }

  // Pastes copy_defaults into the file as raw JSON, so a test can store something that is not an
  // object, such as [1]. The four closing braces end default_flags, the alias, the aliases and the
  // document. The file is written again on each call, so one test can run with several sets.
  test::KvRunResult Kv(const std::string& copy_defaults, const Args& args) {
    dir_.Write("config.json", R"({"version": 1, "aliases": {"default": {"url": ")" + server_.BaseURL() +
                                  R"(", "username": "u", "password": "pw", "default_flags": {"copy": )" +
                                  copy_defaults + "}}}}");
    Args line{"-C", dir_.path()};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(line, {{"HOME", dir_.path()}});
  }

  kvtest::SimServer server_;
  test::TempDir dir_{"kv-defaults"};
};

TEST_F(KvCopyDefaults, AWrongStoredValueIsAFatalLineWithoutContact) {
  // The full name and the alias have to fail in the same way, both reading the set stored under
  // "copy".
  for (const Args& command : {Args{"copy", "kal://c/x", "kal://p/y"}, Args{"cp", "kal://c/x", "kal://p/y"}}) {
    auto run = Kv(R"({"priority": "5"})", command);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "level=fatal msg=\"Can't run KV\" error=\"stored default of flag priority: expected a number, found "
              "string\"\n");
    // The hook fails before the program even logs in, so the server has seen no request at all.
    EXPECT_TRUE(server_.Journal().empty());
  }
  auto run = Kv("[1]", {"copy", "kal://c/x", "kal://p/y"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Unable to create input source with context: inner error: "), std::string::npos) << run.err;
  // move has stored defaults of its own (none here).
  run = Kv(R"({"priority": "5"})", {"move", "kal://c/x", "kal://p/y"});
  // SetUp adds a user but no container or pool, so the outcome of this move is left open; what
  // counts is that it does not trip over the value stored for copy.
  EXPECT_EQ(run.err.find("stored default"), std::string::npos) << run.err;
}

TEST_F(KvCopyDefaults, ABadCallbackIsAUsageErrorWithoutContact) {
  // The script's extension gives no known language, and that is found while the command line is
  // being parsed. The stored set is empty, so the error comes from the typed option.
  auto run = Kv("{}", {"copy", "--callback", "filter:./a.rb", "kal://c/x", "kal://p/y"});
  EXPECT_EQ(run.status, 1);
  const std::string usage =
      "Incorrect Usage: invalid value \"filter:./a.rb\" for flag -callback: can't determine the script language\n\n";
  // The usage error and the help text go to standard output, while the fatal line goes to standard
  // error.
  EXPECT_TRUE(run.out.starts_with(usage)) << run.out;
  EXPECT_NE(run.out.find("kv copy [command options] SOURCE [SOURCE...] [DESTINATION]"), std::string::npos) << run.out;
  // Exactly one line is allowed here, so help text that slipped into standard error would fail the
  // test.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.err.starts_with("level=fatal msg=\"Can't run KV\"")) << run.err;
  EXPECT_TRUE(server_.Journal().empty());
}

}  // namespace
}  // namespace kv::tasks
