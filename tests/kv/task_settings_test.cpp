// The task settings read back from the options of a command: the task
// options, the metadata maps, the callbacks read from script files, and the
// generated task name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sdk/core/json_writer.h"
#include "src/cli/app.h"
#include "src/cli/context.h"
#include "src/commands/exit_status.h"
#include "src/tasks/options/callback_option.h"
#include "src/tasks/options/task_flags.h"
#include "src/tasks/options/task_metadata.h"
#include "src/tasks/options/task_options.h"
#include "src/tasks/targets/target_body.h"
#include "src/tasks/targets/task_name.h"
#include "tests/support/temp_dir.h"

namespace kv::tasks {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Runs a small "copy" command in process to check what the option readers make of its arguments.
// RunCopy builds the app from the task options and passes the test's lambda as the action; the
// lambda reads the settings from the context and hands them back through captured locals. Those
// are complete once RunCopy returns, as the whole run happens inside it. The CopyRun it returns
// serves the tests that look at the exit status or at a rejected value. The task name tests need
// no command line: they build targets by hand and pass them to GenerateName.
struct CopyRun {
  int status = 0;
  std::string out;
  std::string err;
  std::vector<std::string> reported;
};

// Runs "app copy ARGS..." where copy has the task options and `inspect` is
// its action.
CopyRun RunCopy(const Args& args, std::function<std::optional<cli::Failure>(cli::Context&)> inspect) {
  std::vector<cli::Option> options = OptionFlags();
  for (auto& option : MetadataFlags()) options.push_back(std::move(option));
  options.push_back(TriggerMetadataFlag());
  options.push_back(CallbackFlag());
  cli::App app{.name = "kv", .commands = {{.name = "copy", .options = options, .action = std::move(inspect)}}};
  TestConsole console;
  CopyRun run;
  cli::Runtime runtime{.console = console};
  // The command's name has to come first, before the arguments of the case, for cli::Run to pick
  // the action.
  Args line{"copy"};
  line.insert(line.end(), args.begin(), args.end());
  std::optional<cli::Failure> failure = cli::Run(app, line, runtime);
  // Ended as kv ends a run; an ordinary error's message is kept in reported
  // instead of its fatal line.
  TestConsole log_console;
  // The logger has a console of its own, so what ExitStatus logs does not mix with the output of
  // the command kept in run.err.
  Logger logger(log_console);
  run.status = commands::ExitStatus(failure, logger);
  // Other kinds of failure show only in the status, and reported stays empty, as it does after a
  // good run.
  if (failure && failure->kind == cli::Failure::Kind::kOrdinary) run.reported.push_back(failure->message);
  run.out = console.OutText();
  run.err = console.ErrText();
  return run;
}

// The JSON form of GetOptions, or the failure's message and the exit status
// kv gives it.
std::string OptionsOf(const Args& args) {
  // Stays as it is when parsing ends the run before the action. No case wants this text, so such a
  // run can't pass unnoticed.
  std::string seen = "<action not run>";
  RunCopy(args, [&](cli::Context& context) -> std::optional<cli::Failure> {
    auto options = GetOptions(context, flag::kTaskOptions);
    if (!options) {
      TestConsole console;
      Logger logger(console);
      // "--priority 10" parses as a number and the action runs; GetOptions then fails, and its
      // message with the exit status in brackets gives "Priority should be 0-9 (2)".
      seen = options.error().message + " (" + std::to_string(commands::ExitStatus(options.error(), logger)) + ")";
    } else {
      seen = options->MarshalJSON().value_or("<unwritable>");
    }
    // The action itself ends well even when GetOptions failed: the failure is already in seen as
    // text.
    return {};
  });
  return seen;
}

// What counts is whether an option was given, not whether its value differs from a default: no
// arguments give {}, while a 0, a false or an empty --wd is still sent. The wanted keys don't
// follow the command line: --uid comes first there, yet context_gid is written before context_uid.
TEST(TaskOptions, OnlyGivenOptionsAreSentAndPriorityIsRangeTested) {
  struct Case {
    Args args;
    std::string want;
  } cases[] = {
      {{}, "{}"},
      {{"--priority", "9"}, R"({"priority":9})"},
      {{"--priority", "0"}, R"({"priority":0})"},
      {{"--priority", "10"}, "Priority should be 0-9 (2)"},
      {{"--priority", "-1"}, "Priority should be 0-9 (2)"},
      // 64 bits: a value beyond 32 bits reaches the range test.
      {{"--priority", "3000000000"}, "Priority should be 0-9 (2)"},
      {{"--recursive=false"}, R"({"recursive":false})"},
      {{"-R"}, R"({"recursive":true})"},
      {{"--uid", "4294967296", "--context-gid", "-5"}, R"({"context_gid":-5,"context_uid":4294967296})"},
      {{"--wd", ""}, R"({"working_dir":""})"},
      {{"--ignore-hidden", "--overwrite=false", "--parallel", "12"},
       R"({"ignore_hidden":true,"overwrite":false,"parallel":12})"},
      // parallel has no range test.
      {{"--parallel", "-3"}, R"({"parallel":-3})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OptionsOf(c.args), c.want) << ::testing::PrintToString(c.args);
  }
}

// The metadata maps as text: {k=v,...}, or "absent".
template <class Map>
std::string MapText(const std::optional<Map>& map) {
  // An option that was not given and a given one that left no entries are different results:
  // "absent" against "{}".
  if (!map) return "absent";
  std::string text;
  for (const auto& [key, value] : *map) {
    std::string shown;
    // Serves maps of plain strings and maps whose values are read with AsString. The choice must
    // be made at compile time, since std::string has no AsString and a plain if would not compile
    // for it.
    if constexpr (std::is_same_v<typename Map::mapped_type, std::string>) {
      shown = value;
    } else {
      shown = value.AsString();
    }
    // Entries follow the map's own iteration order, which the wanted texts depend on.
    text += (text.empty() ? "" : ",") + key + "=" + shown;
  }
  return "{" + text + "}";
}

// In the second case "b=x=y" becomes key b with value x=y, "c" has no equals sign and is dropped,
// and the later a=2 replaces a=1. A comma inside one value separates items, so "a=1,b=2" gives two
// entries. "k=" keeps its key with an empty value, and "nokey" alone leaves a map that is present
// but empty.
TEST(TaskMetadata, ItemsAreCutAtTheFirstEqualsAndLaterKeysWin) {
  struct Case {
    Args args;
    std::string task, files, trigger;
  } cases[] = {
      {{}, "absent", "absent", "absent"},
      {{"--task-md", "a=1", "--task-md", "b=x=y", "--task-md", "c", "--task-md", "a=2"},
       "{a=2,b=x=y}",
       "absent",
       "absent"},
      {{"--task-md", "a=1,b=2"}, "{a=1,b=2}", "absent", "absent"},
      {{"--files-md", "k="}, "absent", "{k=}", "absent"},
      {{"--task-md", "nokey", "--md", "run=1"}, "{}", "absent", "{run=1}"},
  };
  for (const auto& c : cases) {
    std::string task, files, trigger;
    // All three maps are read in the same run, so each case also shows that an option fills no map
    // but its own.
    RunCopy(c.args, [&](cli::Context& context) -> std::optional<cli::Failure> {
      task = MapText(GetMetadata(context, flag::kTaskMd));
      files = MapText(GetFilesMetadata(context, flag::kFilesMd));
      trigger = MapText(GetMetadata(context, flag::kTriggerMd));
      return {};
    });
    EXPECT_EQ(task, c.task) << ::testing::PrintToString(c.args);
    EXPECT_EQ(files, c.files) << ::testing::PrintToString(c.args);
    EXPECT_EQ(trigger, c.trigger) << ::testing::PrintToString(c.args);
  }
}

// Each test gets a fresh directory, as gtest builds a new fixture for each. Write creates a file
// and returns its path; Path only puts a name together, for files that must be missing or that the
// test makes in another way.
class CallbackFiles : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) { return dir_.Write(name, content); }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  kv::test::TempDir dir_{"kv-callbacks"};
};

TEST_F(CallbackFiles, EachValueAddsOneCallbackInOptionOrder) {
  std::string py = Write("a.py", "print('hi')\n");
  std::string js = Write("b.js", "console.log(\"é\")");
  std::string bodies = "<action not run>";
  CopyRun run = RunCopy({"--callback", "filter:" + py, "--callback", "after_task_executed:" + js},
                    [&](cli::Context& context) -> std::optional<cli::Failure> {
                      auto callbacks = GetCallbacks(context, flag::kCallback);
                      // Cleared only here, so the marker survives if the action never runs.
                      bodies.clear();
                      if (!callbacks) bodies = "absent";
                      for (const auto& callback : callbacks.value_or(Callbacks{})) {
                        bodies += callback.MarshalJSON().value_or("<unwritable>") + "\n";
                      }
                      return {};
                    });
  EXPECT_EQ(run.status, 0) << run.out;
  // The second literal needs the delimiter j: its script has a closing bracket followed by a
  // quote, which would end a plain raw string early.
  EXPECT_EQ(bodies, R"({"language":"python","script":"print('hi')\n","type":"filter"})"
                    "\n"
                    R"j({"language":"javascript","script":"console.log(\"é\")","type":"after_task_executed"})j"
                    "\n");

  std::string none;
  RunCopy({}, [&](cli::Context& context) -> std::optional<cli::Failure> {
    // Without the option there is no list at all, rather than an empty one.
    none = GetCallbacks(context, flag::kCallback) ? "present" : "absent";
    return {};
  });
  EXPECT_EQ(none, "absent");
}

// The test creates none of these files; the path's text decides. Both slash and backslash end a
// directory, so the dot in "C:\\my.dir\\script" belongs to the folder and gives no extension, and
// "./a.py/" has no file name left after its last slash.
TEST_F(CallbackFiles, LanguageComesFromTheLowerCasedExtension) {
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {"./a.py", "python"},           {"./A.PY", "python"},
      {"x.js", "javascript"},         {"x.CJS", "javascript"},
      {"C:\\scripts\\a.py", "python"}, {"./a.rb", "error"},
      {"./script", "error"},          {"C:\\my.dir\\script", "error"},
      {"./my.dir/script", "error"},   {"./a.py/", "error"},
      {"", "error"},
  };
  for (const auto& c : cases) {
    auto language = GetCallbackLanguage(c.path);
    // An error with another message shows as "?", which no case wants, so only the expected error
    // passes.
    EXPECT_EQ(language ? *language : language.error().Text() == "can't determine the script language" ? "error" : "?",
              c.want)
        << c.path;
  }
}

// The checks run in this order: format, type, language, opening the file, its kind, its text. Each
// case passes the checks before the one it is about, as with the good file behind the unknown type
// foo. Types are case-sensitive: "Filter" is refused.
TEST_F(CallbackFiles, RejectedValuesAreErrorsOfTheOptionInCheckOrder) {
  std::string good = Write("ok.py", "x = 1\n");
  std::string bad_utf8 = Write("bad.py", std::string("x = '\xff'\n"));
  // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer,
  // so this case also shows that the refusal comes without one.
  std::string fifo = Path("pipe.py");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(Path("folder.py"));
  const std::string types = "[filter after_result_received before_task_executed after_task_executed]";

  struct Case {
    std::string value;
    std::string want;  // the reason after "for flag -callback: "
  } cases[] = {
      {"no-colon", "wrong callback format, should be `type:./path/to/file`"},
      {"foo:" + good, "wrong callback type, should be one of " + types},
      {"Filter:" + good, "wrong callback type, should be one of " + types},
      // The language is checked before the file is read: a missing .rb file
      // gives the language error.
      {"filter:" + Path("missing.rb"), "can't determine the script language"},
      {"filter:" + Path("missing.py"), "open " + Path("missing.py") + ": No such file or directory"},
      {"filter:" + good + "/below.py", "open " + good + "/below.py: Not a directory"},
      {"filter:" + fifo, "read " + fifo + ": not a regular file"},
      {"filter:" + Path("folder.py"), "read " + Path("folder.py") + ": not a regular file"},
      {"filter:" + bad_utf8, "read " + bad_utf8 + ": not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    bool action_ran = false;
    CopyRun run = RunCopy({"--callback", c.value}, [&](cli::Context&) -> std::optional<cli::Failure> {
      action_ran = true;
      return {};
    });
    // The value is refused while the options are parsed, before the action could start any work.
    EXPECT_FALSE(action_ran) << c.value;
    EXPECT_EQ(run.status, 1) << c.value;
    // Must stop the test here, since the next check reads the first element.
    ASSERT_EQ(run.reported.size(), 1u) << c.value;
    EXPECT_EQ(run.reported[0], "invalid value \"" + c.value + "\" for flag -callback: " + c.want);
    EXPECT_TRUE(run.out.starts_with("Incorrect Usage: invalid value \"" + c.value + "\" for flag -callback: " +
                                    c.want + "\n\n"))
        << run.out;
  }
}

// Without a second argument the std::function is empty and tests false, so the source has a node
// path only.
sdk::TaskSource Source(std::string node, std::function<void(sdk::TaskSource&)> more = {}) {
  sdk::TaskSource source;
  source.SetNodePaths({std::move(node)});
  if (more) more(source);
  return source;
}

// With nullopt the name is never set, which is not the same as setting an empty one.
sdk::Pool PoolNamed(std::optional<std::string> name) {
  sdk::Pool pool;
  if (name) pool.SetName(*name);
  return pool;
}

sdk::Container ContainerNamed(std::optional<std::string> name) {
  sdk::Container container;
  if (name) container.SetName(*name);
  return container;
}

// A single source gives its node path; several give the name of their container, or <unknown> when
// they have none. On the other side a pool's name wins over a container's, so "secondary" is shown
// and not "c". A pool without a name leaves nothing after "to ", a storage without a name gives
// <unknown>, and with no destination the "to" part is left out.
TEST(TaskName, IsDrawnFromTheTargets) {
  sdk::TaskDestination to_pool;
  to_pool.SetNodePath("kal://p/x");
  to_pool.SetPool(PoolNamed("p"));
  sdk::TaskDestination to_unnamed_pool;
  to_unnamed_pool.SetPool(PoolNamed(std::nullopt));
  sdk::TaskDestination to_bucket;
  to_bucket.SetParentStorageId(3);
  to_bucket.SetStorageName("bucket");
  sdk::TaskDestination to_connector;
  to_connector.SetParentStorageId(3);
  to_connector.SetType("cloud");
  sdk::TaskDestination to_container_on_pool;
  to_container_on_pool.SetContainer(ContainerNamed("c"));
  to_container_on_pool.SetPool(PoolNamed("secondary"));

  auto in_c = [](sdk::TaskSource& s) { s.SetContainer(ContainerNamed("c")); };
  struct Case {
    TaskTargets targets;
    std::string want;
  } cases[] = {
      {{{Source("kal://c/dir", in_c)}, to_pool}, "From kal://c/dir to p"},
      {{{Source("kal://c/a", in_c), Source("kal://c/b", in_c)}, to_pool}, "From c to p"},
      {{{Source("kal://c/dir", in_c)}, std::nullopt}, "From kal://c/dir"},
      {{{Source("kal://c/dir", in_c)}, to_unnamed_pool}, "From kal://c/dir to "},
      {{{Source("kal://c/dir", in_c)}, to_bucket}, "From kal://c/dir to bucket"},
      {{{Source("kal-cloud://k/b/x", in_c)}, to_connector}, "From kal-cloud://k/b/x to <unknown>"},
      {{{Source("kal://c/dir", in_c)}, to_container_on_pool}, "From kal://c/dir to secondary"},
      {{{Source("s3://b/x"), Source("s3://b/y")}, std::nullopt}, "From <unknown>"},
  };
  for (auto& c : cases) EXPECT_EQ(GenerateName(c.targets), c.want);
}

// A pool's name is taken into the task's name, not copied: what the bodies
// of the sources and the destination send is the same after.
TEST(TaskName, TakesAPoolsNameAndLeavesTheBodiesAsTheyWere) {
  sdk::Pool pool = PoolNamed("p");
  pool.SetId(4);
  pool.SetType("primary");
  pool.SetContent("tape");
  auto on_pool = [&](sdk::TaskSource& s) { s.SetPool(pool); };
  sdk::TaskDestination to_pool;
  to_pool.SetNodePath("kal://p/x");
  to_pool.SetPool(pool);
  TaskTargets targets{{Source("kal://p/a", on_pool), Source("kal://p/b", on_pool)}, to_pool};
  // Builds the bodies anew from the targets at each call, the destination first and then the
  // sources, so two calls can be compared.
  const auto bodies = [&] {
    std::string text = *ToDestinationUp(*targets.destination).MarshalJSON();
    for (const auto& source : targets.sources) text += *ToSourceUp(source).MarshalJSON();
    return text;
  };
  // Has to be read before GenerateName runs, or a change made by it would be in both texts.
  const std::string before = bodies();
  EXPECT_EQ(GenerateName(targets), "From p to p");
  EXPECT_EQ(bodies(), before);
}

}  // namespace
}  // namespace kv::tasks
