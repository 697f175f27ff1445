/*
 * Checks a command-line parser and dispatcher by running whole argument lists through a small
 * application and looking at exit status, output, hook order and option values. Most tests go
 * through the fixture's Run, which executes the application against a captured console and a map
 * used as the environment, then turns the outcome into an exit status. Hooks and actions write to
 * fixture members, which the tests read once Run has returned; the trace starts afresh with each
 * run, while the other members keep their last values. The closing part builds its own application
 * to check that a wrong option lookup ends the process, and pins the types of option reads at
 * compile time.
 */
#include "src/cli/app.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <type_traits>
#include <utility>

#include "sdk/core/date_time.h"

#include "src/cli/context.h"
#include "src/commands/exit_status.h"

namespace kv::cli {
namespace {

using Args = std::vector<std::string>;

// What one run leaves behind. An ordinary failure puts its message in reported; for other failures
// a test looks in err.
struct Result {
  int status = 0;
  std::string out;
  std::string err;
  std::vector<std::string> reported;  // ordinary errors left to the program's fatal line
};

// A small application shaped like kv: global options, groups, commands with
// aliases, a hidden command and hidden option, hooks that leave a trace.
class FakeApp : public ::testing::Test {
 protected:
  FakeApp() {
    // Builds an action that notes its name and arguments. The returned closure copies what, since
    // the constructor's locals are gone by the time it runs, and keeps this, so the application
    // must not outlive the fixture.
    auto record = [this](std::string what) {
      return [this, what](Context& ctx) -> std::optional<Failure> {
        trace_.push_back(what);
        last_args_ = ctx.args();
        return {};
      };
    };
    // The hidden option lets the help and completion tests check that --all is not listed.
    Command list{
        .name = "list",
        .aliases = {"ls"},
        .usage = "list all tasks",
        .options = {{.name = "all", .aliases = {"a"}, .usage = "show all", .hidden = true, .kind = BoolKind{}}},
        .action = record("list")};
    // The usage_text replaces the generated USAGE line in help, and the category moves priority
    // under a heading of its own, after the uncategorized options. An unset priority reads as 3.
    Command run{.name = "run",
                .usage = "run a task",
                .usage_text = "kv task run [command options] TASKID",
                .description = "Run a task now.",
                .options = {{.name = "defer", .usage = "defer the run", .kind = BoolKind{}},
                            {.name = "priority",
                             .aliases = {"p"},
                             .usage = "task priority",
                             .category = "Scheduling",
                             .kind = IntKind{3}},
                            {.name = "tag", .aliases = {"t"}, .usage = "tags", .kind = TextListKind{}}},
                .action = [this](Context& ctx) -> std::optional<Failure> {
                  trace_.push_back("run");
                  last_args_ = ctx.args();
                  // run defines neither json nor url, so these two reads climb through task to the
                  // application's options.
                  seen_ = {{"defer", ctx.Get(Flag<bool>{"defer"}) ? "on" : "off"},
                           {"priority", std::to_string(ctx.Get(Flag<int>{"priority"}))},
                           {"json", ctx.Get(Flag<bool>{"json"}) ? "on" : "off"},
                           {"url", ctx.Get(Flag<std::string>{"url"})}};
                  std::string tags;
                  // The brackets make element boundaries visible: the elements a and b give
                  // "[a][b]", where a single unsplit "a,b" would give "[a,b]".
                  for (const auto& tag : ctx.Get(Flag<Args>{"tag"})) tags += "[" + tag + "]";
                  seen_["tag"] = tags;
                  return {};
                }};
    // Its url has the same name and the same variable as the application's url, so the tests can
    // tell which level answered.
    Command save{.name = "save",
                 .usage = "save the configuration",
                 .options = {{.name = "url", .usage = "server address", .env_vars = {"KV_URL"}, .kind = TextKind{}}},
                 .action = [this](Context& ctx) -> std::optional<Failure> {
                   trace_.push_back("save");
                   // Two parent steps lead from save's context past config's to the application's,
                   // which reads the global url that save's own option hides from a plain Get.
                   seen_ = {{"url", ctx.Get(Flag<std::string>{"url"})},
                            {"url-set", ctx.IsSet(Flag<std::string>{"url"}) ? "yes" : "no"},
                            {"global-url", ctx.parent()->parent()->Get(Flag<std::string>{"url"})},
                            {"global-url-set", ctx.parent()->parent()->IsSet(Flag<std::string>{"url"}) ? "yes" : "no"}};
                   return {};
                 }};
    Command config{.name = "config",
                   .usage = "configure the client",
                   .before = [this](Context&) -> std::optional<Failure> {
                     trace_.push_back("config-before");
                     // Empty unless a test has set it before Run. A failure returned here keeps
                     // save's action from running.
                     return config_before_;
                   },
                   .commands = {save}};
    // The commands are copied into their parent's list, so each must be complete before its parent
    // is built; a later change to the local list or run would not reach app_.
    Command task{.name = "task", .commands = {list, run}};
    Command copy{.name = "copy",
                 .aliases = {"cp"},
                 .usage = "create copy task",
                 .options = {{.name = "name", .kind = TextKind{}}},
                 .action = [this](Context& ctx) -> std::optional<Failure> {
                   trace_.push_back("copy");
                   last_args_ = ctx.args();
                   return copy_outcome_;
                 }};
    // Hidden means unlisted, not unreachable: it still runs when called by name.
    Command secret{.name = "secret", .hidden = true, .action = record("secret")};

    // The order of the commands matters, because a test below reaches task and copy by index and
    // the help and completion texts list them in this order. For config-dir, help shows the
    // default_text as written and not the value "/computed/at/start"; password has none, so its
    // default is shown in quotes.
    app_ = App{.name = "kv",
               .usage = "fake client",
               .version = "1.2.3",
               .notice = "(c) Example Makers",
               .options = {{.name = "json", .usage = "output as JSON", .kind = BoolKind{}},
                           {.name = "url", .usage = "URL of the server", .env_vars = {"KV_URL"}, .kind = TextKind{}},
                           {.name = "password",
                            .usage = "for authentication",
                            .env_vars = {"KV_PASSWORD"},
                            .kind = TextKind{"changeme"}},
                           {.name = "config-dir",
                            .aliases = {"C"},
                            .usage = "path to configuration folder",
                            .default_text = "<home>/.kv",
                            .kind = TextKind{"/computed/at/start"}}},
               .before = [this](Context& ctx) -> std::optional<Failure> {
                 trace_.push_back("app-before");
                 // Stored as a std::string on purpose: the reader uses std::any_cast<std::string>,
                 // which would throw if the bare literal had been stored as a const char*.
                 ctx.data() = std::string("attached by the hook");
                 return {};
               },
               .commands = {task, config, copy, secret}};
  }

  // Performs one complete run and collects its traces. Options come from args and env_, and the
  // outcome of hooks from members set beforehand, so a test prepares those first.
  Result Run(const Args& args) {
    TestConsole console;
    Result result;
    // The lookup answers from env_ alone, so variables of the machine running the tests do not
    // reach the application through it. A name not in the map gives nullopt, which marks the
    // variable as unset.
    Runtime runtime{.console = console, .env = [this](const std::string& name) -> std::optional<std::string> {
                      auto it = env_.find(name);
                      if (it == env_.end()) return std::nullopt;
                      return it->second;
                    }};
    // Just the trace is reset. A run that ends before an action leaves last_args_ and seen_ as an
    // earlier run in the same test wrote them.
    trace_.clear();
    std::optional<Failure> failure = cli::Run(app_, args, runtime);
    // Ended as kv ends a run; the fatal line of an ordinary error is left out
    // of err and its message kept in reported.
    TestConsole log_console;
    // For an ordinary failure the logger writes to log_console, which is never read; otherwise it
    // shares the console that err is taken from.
    Logger logger(failure && failure->kind == Failure::Kind::kOrdinary ? log_console : console);
    result.status = commands::ExitStatus(failure, logger);
    if (failure && failure->kind == Failure::Kind::kOrdinary) result.reported.push_back(failure->message);
    // Read after ExitStatus, so that what it logs to this console is included.
    result.out = console.OutText();
    result.err = console.ErrText();
    return result;
  }

  App app_;
  std::map<std::string, std::string> env_;
  std::vector<std::string> trace_;
  // Written by list, run, copy and secret but not by save, so a test that loops over commands
  // clears it first.
  Args last_args_;
  // run and save each assign the whole map, so keys written by the other are gone afterwards.
  std::map<std::string, std::string> seen_;
  // Outcomes the config hook and the copy action will return; an empty one means success. They
  // stay in force for later runs in the same test until reassigned.
  std::optional<Failure> config_before_;
  std::optional<Failure> copy_outcome_;
};

// Returns the first n lines without the last line's newline, or the whole text if it has fewer
// newlines. For "a\nb\nc" and n = 2, pos goes to 1 and then 3, giving "a\nb". The search starts at
// pos + 1, so a newline at index 0 is not counted.
std::string FirstLines(const std::string& text, int n) {
  size_t pos = 0;
  for (int i = 0; i < n && pos != std::string::npos; ++i) pos = text.find('\n', pos + 1);
  return text.substr(0, pos);
}

TEST_F(FakeApp, DispatchesByNameAndAlias) {
  struct Case {
    Args args;
    std::vector<std::string> trace;
    Args rest;
  };
  // The trace holds the names recorded by the actions, so "ls" shows up as "list". In the run case
  // "--defer" stays an argument, because "t1" has already ended the options.
  const Case cases[] = {
      {{"cp", "a", "b"}, {"app-before", "copy"}, {"a", "b"}},
      {{"copy", "--name", "n", "a"}, {"app-before", "copy"}, {"a"}},
      {{"task", "ls"}, {"app-before", "list"}, {}},
      {{"task", "run", "t1", "--defer"}, {"app-before", "run"}, {"t1", "--defer"}},
      {{"secret"}, {"app-before", "secret"}, {}},
      {{"config", "save"}, {"app-before", "config-before", "save"}, {}},
  };
  for (const auto& c : cases) {
    // save does not record its arguments, so without this its case would compare against whatever
    // an earlier case left.
    last_args_.clear();
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(trace_, c.trace) << c.args[0];
    EXPECT_EQ(last_args_, c.rest) << c.args[0];
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(FakeApp, ArgumentAfterOptionsIsNotAnOption) {
  // A boolean option does not take the next word as its value. "false" is therefore the first
  // argument and ends the options, so "--priority" and "-1" are arguments too and priority keeps
  // its default of 3.
  Result r = Run({"task", "run", "--defer", "false", "--priority", "-1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(seen_["defer"], "on");
  EXPECT_EQ(seen_["priority"], "3");
  EXPECT_EQ(last_args_, (Args{"false", "--priority", "-1"}));
}

TEST_F(FakeApp, OptionsOfEveryLevelReachTheAction) {
  env_ = {{"KV_URL", "https://env"}};
  // A list option splits its value at commas and adds up over repeats, whether given by name or
  // alias: "a,b" and then "c" make three elements.
  Result r = Run({"--json", "task", "run", "-p", "7", "-t", "a,b", "--tag", "c", "id"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(seen_["json"], "on");
  EXPECT_EQ(seen_["priority"], "7");
  EXPECT_EQ(seen_["tag"], "[a][b][c]");
  EXPECT_EQ(seen_["url"], "https://env");
  EXPECT_EQ(last_args_, Args{"id"});
}

TEST_F(FakeApp, NearestLevelDefiningTheNameAnswers) {
  env_ = {{"KV_URL", "https://env"}};
  Result r = Run({"--url", "https://global", "config", "save", "--url", "https://local"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(seen_["url"], "https://local");
  EXPECT_EQ(seen_["global-url"], "https://global");

  // Without it on the save command line, save's own url comes from the
  // environment, not from the global option.
  r = Run({"--url", "https://global", "config", "save"});
  EXPECT_EQ(seen_["url"], "https://env");
  // A value from the environment counts as set, just like one from the command line.
  EXPECT_EQ(seen_["url-set"], "yes");

  // The lookup stops at the nearest level that defines the name, not at the nearest that has a
  // value. With the variable gone, save's url is unset even though the global one was given.
  env_.clear();
  r = Run({"--url", "https://global", "config", "save"});
  EXPECT_EQ(seen_["url"], "");
  EXPECT_EQ(seen_["url-set"], "no");
  EXPECT_EQ(seen_["global-url-set"], "yes");

  // Both levels read the same variable, so one entry marks both as set.
  env_ = {{"KV_URL", ""}};
  r = Run({"config", "save"});
  EXPECT_EQ(seen_["url-set"], "yes");
  EXPECT_EQ(seen_["global-url-set"], "yes");
}

TEST_F(FakeApp, GlobalOptionAfterTheCommandIsAUsageError) {
  // An action may read json from any depth, but on the command line it is accepted just at the
  // level that defines it. The application's hook has already run when list's options are parsed,
  // hence the single trace entry.
  Result r = Run({"task", "list", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(trace_, Args{"app-before"});
  EXPECT_EQ(r.reported, Args{"flag provided but not defined: -json"});
  EXPECT_EQ(FirstLines(r.out, 4),
            "Incorrect Usage: flag provided but not defined: -json\n"
            "\n"
            "NAME:\n"
            "   kv task list - list all tasks");
  EXPECT_EQ(r.err, "");
}

// Commands that declare their arguments: list takes none, run one, copy a
// list in which kv's own option names are refused. A word they do not take
// is a usage error naming it, before any hook or action of the command runs.
TEST_F(FakeApp, WordsACommandDoesNotTakeAreAUsageErrorNeverIgnored) {
  // A reference into the vector, valid as long as no command is added to app_. The edits stay
  // within this test, since each test gets a new fixture.
  Command& task = app_.commands[0];
  task.commands[0].max_args = 0;
  task.commands[1].max_args = 1;
  app_.commands[2].args_are_not_options = true;
  task.options = {{.name = "trace", .usage = "trace the task commands", .kind = BoolKind{}}};
  // An option of the command goes before its arguments; one of a level
  // above, after that level's name.
  const std::string hint = "; options go before the arguments";
  const std::string kv_own = " is an option of kv, written after \"kv\" and before ";
  const std::string in_list = " among the arguments of kv copy: ";
  const std::string dashes = "; a lone \"--\" before the first path makes every word after it a path";
  struct Case {
    Args args;
    std::string err;
  };
  // The first word too many is the one named, and its kind picks the ending. A plain word or a
  // lone "-" gets none, an option of the command itself gets the order hint, and an option of a
  // level above is told where it belongs. An unknown option is quoted in full but explained
  // without its value: "--retry=2" becomes "--retry". In "-- t1 --" the first "--" ends the
  // options and the second is an argument, one too many.
  const Case refused[] = {
      {{"task", "run", "t1", "t2"}, "Unexpected argument \"t2\": kv task run takes 1 argument"},
      {{"task", "run", "t1", "--defer"}, "Unexpected argument \"--defer\": kv task run takes 1 argument" + hint},
      {{"task", "run", "t1", "-p=5", "x"}, "Unexpected argument \"-p=5\": kv task run takes 1 argument" + hint},
      {{"task", "run", "t1", "--json"},
       "Unexpected argument \"--json\": kv task run takes 1 argument; --json" + kv_own + "\"task\""},
      {{"task", "run", "t1", "--trace"},
       "Unexpected argument \"--trace\": kv task run takes 1 argument; --trace is an option of kv task, written "
       "after \"kv task\" and before \"run\""},
      {{"task", "run", "t1", "--retry=2"},
       "Unexpected argument \"--retry=2\": kv task run takes 1 argument; --retry is not an option of kv task run or "
       "of any command above it"},
      {{"task", "run", "t1", "-"}, "Unexpected argument \"-\": kv task run takes 1 argument"},
      {{"task", "run", "--", "t1", "--"}, "Unexpected argument \"--\": kv task run takes 1 argument" + hint},
      {{"task", "ls", "x"}, "Unexpected argument \"x\": kv task list takes no arguments"},
      {{"copy", "a", "--json", "b"},
       "Unexpected option \"--json\"" + in_list + "--json" + kv_own + "\"copy\"" + dashes},
      {{"cp", "a", "b", "--name=n"},
       "Unexpected option \"--name=n\"" + in_list + "options go before the arguments" + dashes},
      {{"cp", "a", "-C", "b"}, "Unexpected option \"-C\"" + in_list + "-C" + kv_own + "\"copy\"" + dashes},
      {{"cp", "a", "b", "-h"}, "Unexpected option \"-h\"" + in_list + "options go before the arguments" + dashes},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    last_args_.clear();
    Result r = Run(c.args);
    // These refusals give status 2 and a line in err, whereas a bad option among the options gives
    // status 1 and prints help to out.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(trace_, Args{"app-before"});
  }

  // Words that are no option name of kv stay paths in copy's list, and after
  // "--" every word is one.
  const Args taken[] = {{"task", "run", "t1"},
                        {"task", "run", "--", "-t1"},
                        {"task", "ls"},
                        {"copy", "-", "-a", "--nosuch", "---json", "--=x", "b"},
                        {"copy", "--", "a", "--json", "-p=5", "-C"}};
  for (const auto& args : taken) {
    SCOPED_TRACE(::testing::PrintToString(args));
    last_args_.clear();
    Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // One entry from the application's hook and one from the command's action.
    EXPECT_EQ(trace_.size(), 2u);
    // Derives the expected arguments from the input: drop the command words, two under task and
    // one for copy, then a leading "--", which the parser consumes. "task run -- -t1" leaves
    // "-t1".
    Args rest(args.begin() + (args[0] == "task" ? 2 : 1), args.end());
    if (!rest.empty() && rest[0] == "--") rest.erase(rest.begin());
    EXPECT_EQ(last_args_, rest);
  }
}

TEST_F(FakeApp, UsageErrorsOfEachLevelShowThatLevelsHelp) {
  struct Case {
    Args args;
    std::string error;
    std::string name_line;
  };
  // Messages write the option with a single dash and under the name that was typed: "--nosuch" is
  // reported as "-nosuch", and a bad value given to "-p" names -p, not priority.
  const Case cases[] = {
      {{"--nosuch"}, "flag provided but not defined: -nosuch", "   kv - fake client"},
      {{"--url"}, "flag needs an argument: -url", "   kv - fake client"},
      {{"task", "-x"}, "flag provided but not defined: -x", "   kv task"},
      {{"task", "run", "-p", "high"}, "invalid value \"high\" for flag -p: parse error", "   kv task run - run a task"},
  };
  for (const auto& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.reported, Args{c.error});
    EXPECT_EQ(FirstLines(r.out, 4), "Incorrect Usage: " + c.error + "\n\nNAME:\n" + c.name_line);
  }
}

TEST_F(FakeApp, NoHelpTopic) {
  // An unknown word gives the same result whether it stands where a command is expected or follows
  // help or its alias h. The unknown word is last in each case, which is why args.back() is the
  // name expected in the message.
  for (const Args& args : {Args{"nosuch"}, Args{"task", "nosuch"}, Args{"help", "nosuch"}, Args{"task", "h", "x"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 3) << args.back();
    EXPECT_EQ(r.err, "No help topic for '" + args.back() + "'\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.reported.empty());
  }
}

TEST_F(FakeApp, HelpAtEveryLevel) {
  struct Case {
    Args args;
    std::string name_line;
    std::vector<std::string> trace;
  };
  // The trace shows how far a run got before help was printed. A global -h is answered before any
  // hook, even with a command after it. Help for a nested command comes after the hooks of the
  // levels above it, so "config save -h" runs config's hook, and so does "config help", where help
  // acts as a subcommand.
  const Case cases[] = {
      {{}, "   kv - fake client", {"app-before"}},
      {{"-h"}, "   kv - fake client", {}},
      {{"--help", "task"}, "   kv - fake client", {}},
      {{"help"}, "   kv - fake client", {"app-before"}},
      {{"task"}, "   kv task", {"app-before"}},
      {{"task", "--help"}, "   kv task", {"app-before"}},
      {{"help", "task"}, "   kv task", {"app-before"}},
      {{"h", "cp"}, "   kv copy - create copy task", {"app-before"}},
      {{"task", "help", "run"}, "   kv task run - run a task", {"app-before"}},
      {{"task", "run", "-h", "x"}, "   kv task run - run a task", {"app-before"}},
      {{"config", "save", "-h"}, "   kv config save - save the configuration", {"app-before", "config-before"}},
      {{"config", "help"}, "   kv config - configure the client", {"app-before", "config-before"}},
  };
  for (const auto& c : cases) {
    Result r = Run(c.args);
    // Calling back() on an empty vector is undefined, so the case without words needs its own
    // label.
    std::string where = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.status, 0) << where;
    EXPECT_EQ(FirstLines(r.out, 2), "NAME:\n" + c.name_line) << where;
    EXPECT_EQ(trace_, c.trace) << where;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(FakeApp, Version) {
  // Like a global -h, the version is answered before the application's hook runs.
  for (const char* option : {"-v", "--version"}) {
    Result r = Run({option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kv version 1.2.3\n");
    EXPECT_TRUE(trace_.empty());
  }
  // Only the application has it.
  EXPECT_EQ(Run({"task", "-v"}).status, 1);
}

TEST_F(FakeApp, ApplicationHelp) {
  // Set so that the test can show that help prints defaults and variable names, but not the values
  // the variables hold.
  env_ = {{"KV_PASSWORD", "hunter2"}, {"KV_URL", "https://secret.example"}};
  Result r = Run({"--help"});
  // Pins the whole layout. Descriptions line up behind the longest entry of their section, here
  // "copy, cp" and "--config-dir value, -C value", so adding a longer name shifts every line of
  // that section that has a description.
  EXPECT_EQ(r.out,
            "NAME:\n"
            "   kv - fake client\n"
            "\n"
            "USAGE:\n"
            "   kv [global options] command [command options] [arguments...]\n"
            "\n"
            "VERSION:\n"
            "   1.2.3\n"
            "\n"
            "COMMANDS:\n"
            "   task\n"
            "   config    configure the client\n"
            "   copy, cp  create copy task\n"
            "   help, h   Shows a list of commands or help for one command\n"
            "\n"
            "GLOBAL OPTIONS:\n"
            "   --json                        output as JSON\n"
            "   --url value                   URL of the server [$KV_URL]\n"
            "   --password value              for authentication (default: \"changeme\") [$KV_PASSWORD]\n"
            "   --config-dir value, -C value  path to configuration folder (default: <home>/.kv)\n"
            "   --help, -h                    show help\n"
            "   --version, -v                 print the version\n"
            "\n"
            "NOTICE:\n"
            "   (c) Example Makers\n");
  // EXPECT_EQ does not end the test on failure, so these two checks still report a leaked value
  // when the layout above has changed.
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
  EXPECT_EQ(r.out.find("secret.example"), std::string::npos);
}

TEST_F(FakeApp, CommandHelp) {
  Result r = Run({"task", "run", "--help"});
  // The options without a category come first and end with --help; categories follow. Both groups
  // share one column width, set by "--priority value, -p value".
  EXPECT_EQ(r.out,
            "NAME:\n"
            "   kv task run - run a task\n"
            "\n"
            "USAGE:\n"
            "   kv task run [command options] TASKID\n"
            "\n"
            "DESCRIPTION:\n"
            "   Run a task now.\n"
            "\n"
            "OPTIONS:\n"
            "   --defer                     defer the run\n"
            "   --tag value, -t value       tags\n"
            "   --help, -h                  show help\n"
            "\n"
            "   Scheduling:\n"
            "   --priority value, -p value  task priority (default: 3)\n");

  // Hidden options and commands are left out.
  EXPECT_EQ(Run({"task", "list", "-h"}).out.find("--all"), std::string::npos);
  EXPECT_EQ(Run({}).out.find("secret"), std::string::npos);
}

TEST_F(FakeApp, ErrorsOfHooksAndActions) {
  // A usage failure gives status 2 with its text in err, while a plain sdk::Error becomes an
  // ordinary failure with status 1. Either way the trace ends at config's hook and save does not
  // run.
  config_before_ = Failure::Usage("Config refused");
  Result r = Run({"config", "save"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Config refused\n");
  EXPECT_EQ(trace_, (Args{"app-before", "config-before"}));

  config_before_ = sdk::Error("cannot load");
  r = Run({"config", "save"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.reported, Args{"cannot load"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(trace_, (Args{"app-before", "config-before"}));

  copy_outcome_ = Failure::Usage("Required SOURCE not set");
  r = Run({"copy"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Required SOURCE not set\n");
  EXPECT_TRUE(r.reported.empty());

  // An error wrapped in an sdk::Status ends up like a bare sdk::Error: ordinary, with its message
  // kept.
  copy_outcome_ = sdk::Status(sdk::Error("server said no"));
  r = Run({"copy"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.reported, Args{"server said no"});
}

TEST_F(FakeApp, PerRunDataAttachedByAHookReachesTheAction) {
  std::string seen;
  // Capturing the local seen by reference works because the run is over before the test function
  // returns.
  app_.commands.push_back(Command{.name = "peek", .action = [&](Context& ctx) -> std::optional<Failure> {
                                    seen = std::any_cast<std::string>(ctx.data());
                                    return {};
                                  }});
  EXPECT_EQ(Run({"peek"}).status, 0);
  EXPECT_EQ(seen, "attached by the hook");
}

TEST_F(FakeApp, HooksCanSetOptionsAsIfGiven) {
  // What an option source of stored defaults does before an action.
  std::map<std::string, std::string> seen;
  app_.commands.push_back(Command{
      .name = "defaults",
      .options = {{.name = "priority", .aliases = {"p"}, .kind = IntKind{}}, {.name = "md", .kind = TextListKind{}}},
      .before = [](Context& ctx) -> std::optional<Failure> {
        // Without this check the stored default would overwrite a priority given on the command
        // line, as in the second run below, which must keep 2.
        if (!ctx.IsSet(Flag<int>{"priority"})) {
          // Set accepts an alias: setting "p" changes what priority reads, and marks it as set.
          if (auto error = ctx.Set("p", "5")) return *error;
        }
        // The stored values go first and the given ones are appended, so "--md a,b" yields stored,
        // a, b and the action reports "stored+3".
        std::vector<std::string> md{"stored"};
        for (auto& value : ctx.Get(Flag<Args>{"md"})) md.push_back(value);
        // Unlike Set, Replace changes the value without marking the option as given: md-set stays
        // "no" in the first run and is "yes" in the second because of the command line.
        return ctx.Replace("md", TextListKind{md});
      },
      .action = [&](Context& ctx) -> std::optional<Failure> {
        seen = {{"priority", std::to_string(ctx.Get(Flag<int>{"priority"}))},
                {"priority-set", ctx.IsSet(Flag<int>{"priority"}) ? "yes" : "no"},
                {"md", ctx.Get(Flag<Args>{"md"}).front() + "+" + std::to_string(ctx.Get(Flag<Args>{"md"}).size())},
                {"md-set", ctx.IsSet(Flag<Args>{"md"}) ? "yes" : "no"}};
        return {};
      }});
  ASSERT_EQ(Run({"defaults"}).status, 0);
  EXPECT_EQ(seen, (std::map<std::string, std::string>{
                      {"priority", "5"}, {"priority-set", "yes"}, {"md", "stored+1"}, {"md-set", "no"}}));
  ASSERT_EQ(Run({"defaults", "-p", "2", "--md", "a,b"}).status, 0);
  EXPECT_EQ(seen, (std::map<std::string, std::string>{
                      {"priority", "2"}, {"priority-set", "yes"}, {"md", "stored+3"}, {"md-set", "yes"}}));
}

TEST_F(FakeApp, Completion) {
  struct Case {
    Args args;
    std::string out;
  };
  // The words before the marker select the level, with option values skipped, so "-C dir" still
  // lists the application's commands. A last word starting with a dash lists option names instead.
  // Dashes do not take part in the match but case does: "--p" finds --priority and -p, while "--c"
  // finds --config-dir and not -C. An unknown plain word does not filter the list, and hidden
  // commands and options are left out.
  const Case cases[] = {
      {{}, "task\nconfig\ncopy\ncp\nhelp\nh\n"},
      {{"--json", "-C", "dir"}, "task\nconfig\ncopy\ncp\nhelp\nh\n"},
      {{"task"}, "list\nls\nrun\nhelp\nh\n"},
      {{"--url", "x", "task", "run"}, ""},
      {{"task", "nosuch"}, "list\nls\nrun\nhelp\nh\n"},
      {{"--c"}, "--config-dir\n"},
      {{"-"}, "--json\n--url\n--password\n--config-dir\n-C\n--help\n-h\n--version\n-v\n"},
      {{"task", "run", "--p"}, "--priority\n-p\n"},
      {{"task", "list", "--"}, "--help\n-h\n"},
      {{"task", "list", "--json"}, ""},
  };
  for (const auto& c : cases) {
    Args args = c.args;
    // As the last word, this turns the run into a listing; neither hooks nor actions run, as the
    // trace check confirms.
    args.push_back("--generate-bash-completion");
    Result r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out) << (c.args.empty() ? "" : c.args.back());
    EXPECT_TRUE(trace_.empty());
  }
}

}  // namespace
}  // namespace kv::cli

namespace kv::cli {
namespace {

// Reading an option no level defines, or reading it as another kind, is a
// fault of the program: it stops the program in every build, debug and
// release alike, instead of answering false or "".
TEST(ContextLookupDeathTest, UndefinedOrOtherKindStopsEveryBuild) {
  struct Case {
    std::function<void(const Context&)> read;
    std::string message;
  };
  const Case cases[] = {
      {[](const Context& ctx) { (void)ctx.Get(Flag<bool>{"jsno"}); }, "undefined option name \"jsno\""},
      {[](const Context& ctx) { (void)ctx.IsSet(Flag<bool>{"jsno"}); }, "undefined option name \"jsno\""},
      {[](const Context& ctx) { (void)ctx.Get(Flag<std::string>{"json"}); }, "another kind of the option \"json\""},
      {[](const Context& ctx) { (void)ctx.Get(Flag<sdk::DateTime>{"json"}); }, "another kind of the option \"json\""},
  };
  for (const auto& c : cases) {
    // The option is defined from the same kind of handle that reads it, which fixes json as a
    // boolean.
    App app{.name = "kv",
            .options = {Flag<bool>{"json"}.Define({})},
            .action = [&](Context& ctx) -> std::optional<Failure> {
              c.read(ctx);
              return {};
            }};
    TestConsole console;
    Runtime runtime{.console = console};
    // EXPECT_DEATH runs the statement in a child process and matches the message as a regular
    // expression against its stderr, so the test itself survives the stop.
    EXPECT_DEATH(cli::Run(app, {}, runtime), c.message);
  }
}

// A handle reads its own kind's C++ type; a custom kind reads the program's
// type, a different type being a different handle.
static_assert(std::is_same_v<decltype(std::declval<Context&>().Get(Flag<bool>{})), const bool&>);
// The reads are never executed: decltype just takes their type, and declval needs no real Context.
// The const references are part of the check, so a Get that returned by value would not compile
// here.
static_assert(std::is_same_v<decltype(std::declval<Context&>().Get(Flag<std::int64_t>{})), const std::int64_t&>);
static_assert(std::is_same_v<decltype(std::declval<Context&>().Get(Flag<Args>{})), const Args&>);
static_assert(std::is_same_v<decltype(std::declval<Context&>().Get(Flag<sdk::DateTime>{})), const sdk::DateTime&>);

}  // namespace
}  // namespace kv::cli
