// The live display run as a process against the simulated server: on a
// pseudo-terminal (with and without colours, narrow, resized, and a dumb
// one), through a pipe, in JSON mode, while the server fails for a while, on
// Ctrl-C and with SIGINT or SIGTSTP ignored, as a job of an interactive
// shell stopped with Ctrl-Z and brought back with `fg`, put in the background
// and brought back, interrupted while its reads run between its frames
// against a slow server, with standard input
// and error closed, for an execution that does not exist, and into an output
// that cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/client/output/colors.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/cursor_moves.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_process.h"

#ifndef KV_BINARY
#error "KV_BINARY must name the kv program to run"
#endif

namespace {

using namespace std::chrono_literals;
using kv::test::ProcessResult;
using kvtest::SimExecutionStep;
using kvtest::SimServer;
using kvtest::SimState;
using Args = std::vector<std::string>;

constexpr const char* kToken = "tok";
constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";
constexpr int32_t kRunning = 0x10;
constexpr int32_t kPaused = 0x40;
constexpr int32_t kDone = 0x20;

class LiveProgress : public ::testing::Test {
 protected:
  LiveProgress() = default;
  explicit LiveProgress(kvtest::SimServerOptions options) : server_(std::move(options)) {}

  void SetUp() override {
    server_.AddToken(kToken, "ann");
    server_.WithState([](SimState& state) {
      state.tasks.AddTask({{"id", kTask}, {"name", "nightly"}, {"created_by", "ann"}});
    });
    ASSERT_EQ(server_.Start(), std::nullopt);
  }

  // An execution of the task that shows `steps` read after read, with two
  // processed nodes.
  std::string AddExecution(std::vector<SimExecutionStep> steps) {
    std::string id;
    server_.WithState([&](SimState& state) {
      id = state.tasks.AddExecution(
          kTask, std::move(steps),
          {{{"id", "n1"}, {"source_path", "/a/one"}, {"destination_path", "/b/one"}, {"status", "copied"},
            {"size", 1000}, {"size_done", 1000}},
           {{"id", "n2"}, {"source_path", "/a/two"}, {"status", "error"}, {"error", "disk full"}, {"size", 2000},
            {"size_done", 10}}});
    });
    return id;
  }

  Args Command(const Args& args) const {
    Args all{"-C", dir_.path() + "/conf", "--url", server_.BaseURL(), "--access-token", kToken};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  kv::test::Environment Env(bool no_color = false) const {
    kv::test::Environment env{{"HOME", dir_.path()}, {"TZ", "UTC"}, {"TERM", "xterm"}};
    if (no_color) env["NO_COLOR"] = "1";
    return env;
  }

  // The arguments of /bin/sh that run `script` with kv as "$0" and `args`
  // as "$@", as a script starts kv: under a trap, with streams closed.
  static Args ThroughShell(const std::string& script, const Args& args) {
    Args all{"-c", script, KV_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  // Waits until the execution has been read `count` times (once: kv is then
  // following it). The bound is only a guard against a hang, far past what
  // kv takes on a slow, busy machine.
  bool WaitForReads(const std::string& id, size_t count = 1) const {
    for (auto deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;) {
      if (ExecutionReads(id).size() >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Arrival times of the reads of the execution itself.
  std::vector<std::chrono::steady_clock::time_point> ExecutionReads(const std::string& id) const {
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto& request : server_.JournalFor("/api/v2/task_executions/" + id)) times.push_back(request.arrival);
    return times;
  }

  kv::test::TempDir dir_{"kv-live"};
  SimServer server_;
};

const std::vector<SimExecutionStep> kThreeSeconds = {
    {kRunning, 3000, 0, 2, 0}, {kRunning, 3000, 1500, 2, 1}, {kDone, 3000, 3000, 2, 2}};

TEST_F(LiveProgress, OnATerminalFramesAreRedrawnInPlace) {
  for (bool no_color : {false, true}) {
    const std::string id = AddExecution(kThreeSeconds);
    kv::test::TerminalProcess kv(KV_BINARY, Command({"task", "status", "--progress", id}), Env(no_color), 100, 20);
    const ProcessResult r = kv.Wait(60s);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("A\x1b[J"), std::string::npos) << r.out;  // cursor up, erase below
    EXPECT_NE(r.out.find("done!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[error] disk full - /a/two"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fail!"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\x1b[3") == std::string::npos, no_color) << r.out;  // colour codes
  }
}

// What the live display wrote on a terminal: the text between the log line
// of the connection and the execution printed at the end.
std::string DisplayText(const std::string& out) {
  const size_t from = out.find("\r\n", out.find("Connected with user ann"));
  if (from == std::string::npos) return "";
  const size_t start = from + 2;
  return out.substr(start, out.find("          ID: ", start) - start);
}

// The lines drawn, without colours and without the moves back over the live
// area.
std::vector<std::string> DrawnLines(std::string text) {
  for (size_t at = text.find("\r\x1b["); at != std::string::npos; at = text.find("\r\x1b[", at)) {
    const size_t end = text.find("\x1b[J", at);
    if (end == std::string::npos) break;
    text.erase(at, end + 3 - at);
  }
  text = kv::client::StripColors(text);
  std::vector<std::string> lines;
  for (size_t from = 0, end = text.find("\r\n"); end != std::string::npos;
       from = end + 2, end = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, end - from));
  }
  return lines;
}

TEST_F(LiveProgress, OnANarrowTerminalWidePathsFitAndKeepTheirFileNames) {
  std::string id;
  server_.WithState([&](SimState& state) {
    std::vector<nlohmann::json> nodes;
    for (const char* n : {"1", "2", "3"}) {
      nodes.push_back({{"id", n}, {"destination_path", std::string("/データ/夜間コピー/報告書-") + n + ".pdf"},
                       {"status", "copied"}, {"size", 1000}, {"size_done", 1000}});
    }
    nodes.push_back({{"id", "4"}, {"destination_path", "/データ/夜間コピー/第三四半期の売上と費用の報告書.xlsx"},
                     {"status", "progress"}, {"size", 4000}, {"size_done", 1000}});
    id = state.tasks.AddExecution(kTask, kThreeSeconds, std::move(nodes));
  });
  kv::test::TerminalProcess kv(KV_BINARY, Command({"task", "status", "--progress", "--processed-nodes", "all", id}),
                               Env(true), 40, 24);
  const ProcessResult r = kv.Wait(60s);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> lines = DrawnLines(DisplayText(r.out));
  ASSERT_FALSE(lines.empty()) << r.out;
  // Each wide character takes two of the 39 columns a line may use.
  for (const auto& line : lines) EXPECT_LE(kv::client::VisibleWidth(line), 39u) << line;
  // The finished nodes are told apart by the end of their paths.
  for (const char* name : {"…告書-1.pdf 1.00 kB", "…告書-2.pdf 1.00 kB", "…告書-3.pdf 1.00 kB"}) {
    EXPECT_NE(r.out.find(name), std::string::npos) << name << " in " << r.out;
  }
}

TEST_F(LiveProgress, ALongPathOnATerminalIsCutWithoutTakingMemoryAfterItsLength) {
  // The line of a node with a 4 MiB path, beside one with a short path. The
  // path was decoded into a piece per character before it was cut: under
  // the sanitizers 477 MB past the short one. Now the run takes a few copies
  // of the answer (16 MB past it), and the line keeps the path's end. The
  // execution is done at its first read: the node's line is drawn from a
  // listing asked after that, which kv waits for, however long the listing
  // takes. (ASan's quarantine of freed memory is kept small, so that the
  // peak is what kv holds, not the freed copies of each listing read.)
  constexpr size_t kLength = 4 << 20;
  std::string ids[2];
  server_.WithState([&](SimState& state) {
    for (const size_t length : {size_t{0}, kLength}) {
      ids[length == 0 ? 0 : 1] = state.tasks.AddExecution(
          kTask, {{kDone, 3000, 3000, 1, 1}},
          {{{"id", "n1"}, {"destination_path", std::string(length, 'd') + "/夜間コピー/report.pdf"},
            {"status", "progress"}, {"size", 1000}, {"size_done", 10}}});
    }
  });
  // Both run at once, started from the same state of this program.
  std::vector<std::unique_ptr<kv::test::TerminalProcess>> processes;
  kv::test::Environment env = Env(true);
  env["ASAN_OPTIONS"] = "quarantine_size_mb=4";
  for (const std::string& id : ids) {
    processes.push_back(std::make_unique<kv::test::TerminalProcess>(
        KV_BINARY, Command({"task", "status", "--progress", "--processed-nodes", "all", id}), env, 80, 24));
  }
  ProcessResult runs[2];
  for (int i = 0; i < 2; ++i) {
    runs[i] = processes[i]->Wait(60s);
    ASSERT_EQ(runs[i].status, 0) << runs[i].out.substr(0, 2000);
  }
  const std::string& out = runs[1].out;
  const std::vector<std::string> lines = DrawnLines(DisplayText(out));
  ASSERT_FALSE(lines.empty()) << out.substr(0, 2000);
  for (const auto& line : lines) EXPECT_LE(kv::client::VisibleWidth(line), 79u) << line.substr(0, 200);
  EXPECT_NE(out.find("\r\n…ddd"), std::string::npos) << out.substr(0, 2000);
  EXPECT_NE(out.find("ddd/夜間コピー/report.pdf 10.00 B / 1.00 kB"), std::string::npos) << out.substr(0, 2000);
  EXPECT_LT(runs[1].max_rss_kib, runs[0].max_rss_kib + 16 * static_cast<long>(kLength >> 10))
      << "KiB, against " << runs[0].max_rss_kib;
}

TEST_F(LiveProgress, ANarrowedWindowGetsLinesOfItsNewWidth) {
  // The execution runs until the window has narrowed, however late this
  // test gets to it: it ends only then.
  const std::string id = AddExecution({{kRunning, 3000, 1500, 2, 1}});
  kv::test::TerminalProcess kv(KV_BINARY, Command({"task", "status", "--progress", id}), Env(), 100, 24);
  ASSERT_TRUE(kv.WaitFor("Processed size", 60s));
  kv.Resize(40, 24);
  server_.WithState([&](SimState& state) { state.tasks.executions[id].steps.push_back({kDone, 3000, 3000, 2, 2}); });
  const ProcessResult r = kv.Wait(60s);
  ASSERT_EQ(r.status, 0) << r.out;
  // The last text, drawn after the window narrowed.
  const std::string text = DisplayText(r.out);
  const size_t last = text.rfind("\x1b[J");
  ASSERT_NE(last, std::string::npos) << r.out;
  const std::vector<std::string> lines = DrawnLines(text.substr(last + 3));
  ASSERT_FALSE(lines.empty()) << r.out;
  for (const auto& line : lines) EXPECT_LE(kv::client::VisibleWidth(line), 39u) << line;
}

TEST_F(LiveProgress, OnADumbTerminalAsThroughAPipe) {
  const std::string id = AddExecution(kThreeSeconds);
  kv::test::Environment env = Env();
  env["TERM"] = "dumb";
  kv::test::TerminalProcess kv(KV_BINARY, Command({"task", "status", "--progress", id}), env, 100, 20);
  const ProcessResult r = kv.Wait(60s);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;  // no colour, no cursor move
  for (const char* line : {"Processed size", "[error] disk full - /a/two"}) {
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << line << " in " << r.out;
    EXPECT_EQ(r.out.find(line, at + 1), std::string::npos) << line << " twice in " << r.out;
  }
}

TEST_F(LiveProgress, ThroughAPipeEachFinishedTrackerIsPrintedOnce) {
  const std::string id = AddExecution(kThreeSeconds);
  const ProcessResult r = kv::test::RunProcess(
      KV_BINARY, Command({"task", "status", "--progress", "--processed-nodes", "all", id}), Env());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  for (const char* line : {"Processed size", "Processed items", "[copied] /b/one", "[error] disk full - /a/two"}) {
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << line << " in " << r.out;
    EXPECT_EQ(r.out.find(line, at + 1), std::string::npos) << line << " twice in " << r.out;
  }
}

TEST_F(LiveProgress, AnOutputThatCannotBeWrittenFailsTheRun) {
  // A short execution, and one that runs for ten minutes: the display stops
  // at its first failed write, not when the execution ends.
  std::vector<SimExecutionStep> long_run(600, {kRunning, 600, 1});
  long_run.push_back({kDone, 600, 600});
  const struct {
    std::string name;
    std::vector<SimExecutionStep> steps;
    kv::test::OutputTo output;
    bool ignore_sigpipe;
    std::string err;  // what ends standard error
  } cases[] = {
      {"short, full", kThreeSeconds, kv::test::OutputTo::kDevFull, false,
       "\nlevel=fatal msg=\"Can't run KV\" error=\"write standard output: No space left on device\"\n"},
      {"long, full", long_run, kv::test::OutputTo::kDevFull, false,
       "\nlevel=fatal msg=\"Can't run KV\" error=\"write standard output: No space left on device\"\n"},
      // A reader that went away with SIGPIPE ignored (as under a service
      // manager): status 1 without a word.
      {"long, gone reader", long_run, kv::test::OutputTo::kGoneReader, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = AddExecution(c.steps);
    const Args args = ThroughShell(c.ignore_sigpipe ? "trap '' PIPE; exec \"$0\" \"$@\"" : "exec \"$0\" \"$@\"",
                                   Command({"task", "status", "--progress", id}));
    // A display that went on to the end of the long execution (ten minutes)
    // would be killed by the guard, which leaves a wide margin to a slow
    // machine.
    const ProcessResult r = kv::test::RunProcess("/bin/sh", args, Env(), {.output = c.output, .timeout = 3min});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err.find("level=fatal"), std::string::npos) << r.err;
    }
  }
}

TEST_F(LiveProgress, JsonModeWritesOnlyTheFinalExecution) {
  const std::string id = AddExecution(kThreeSeconds);
  const ProcessResult r =
      kv::test::RunProcess(KV_BINARY, Command({"--json", "task", "status", "--progress", id}), Env());
  ASSERT_EQ(r.status, 0) << r.err;
  // One JSON object and nothing else.
  EXPECT_EQ(r.out.rfind("{\n \"bandwidth\": ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("\n}\n"), r.out.size() - 4) << r.out;  // the object, then Print's line break
  EXPECT_NE(r.out.find("\n \"id\": \"" + id + "\",\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"progress\": 32"), std::string::npos) << r.out;
  EXPECT_TRUE(server_.JournalFor("/api/v2/task_executions/" + id + "/processed_nodes").empty());
}

// The display reads the execution at its ticks: the first a second after it
// starts, each on a schedule a second or more after the one before, and only
// when the tick's time has come. So the n-th read reaches the server no
// sooner than n seconds after kv was started, however late a busy machine
// runs kv or the server: a late read is only later, and load adds no read. A
// read retried at once after a failure, or one read too many anywhere, comes
// before its second. The least gap between two ticks is checked on the fake
// clock (tests/kv/task_progress_test.cpp); arrival times, taken on another
// process's schedule, cannot check it.
TEST_F(LiveProgress, ReadsOnceASecondAlsoWhileTheServerFails) {
  const std::string id = AddExecution({{kRunning, 10, 1}, {kRunning, 10, 2}, {kRunning, 10, 3}, {kRunning, 10, 4},
                                       {kRunning, 10, 5}, {kRunning, 10, 6}, {kDone, 10, 10}});
  server_.WithState([](SimState& state) { state.tasks.knobs.failures["ShowTaskExecution"] = 503; });
  const auto started = std::chrono::steady_clock::now();  // kv's clock starts later
  kv::test::RunningProcess kv(KV_BINARY, Command({"task", "status", "--progress", id}), Env());
  constexpr size_t kRefused = 4;
  ASSERT_TRUE(WaitForReads(id, kRefused));
  server_.WithState([](SimState& state) { state.tasks.knobs.failures.erase("ShowTaskExecution"); });
  const ProcessResult r = kv.Wait(60s);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Processed size"), std::string::npos) << r.out;
  auto reads = ExecutionReads(id);
  // The reads went on after the refusals: the execution's seven states were
  // read, and the last read of all is the one that prints it at the end.
  ASSERT_GE(reads.size(), kRefused + 7 + 1);
  std::sort(reads.begin(), reads.end());
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_GE(reads[i] - started, std::chrono::seconds(static_cast<int64_t>(i) + 1))
        << "read " << i + 1 << " of " << reads.size() << ", "
        << std::chrono::duration_cast<std::chrono::milliseconds>(reads[i] - started).count() << " ms after the start";
  }
}

TEST_F(LiveProgress, CtrlCEndsKvBySignalAndStopsTheReads) {
  const std::string id = AddExecution({{kRunning | kPaused, 10, 1}});
  kv::test::TerminalProcess kv(KV_BINARY, Command({"task", "status", "--progress", id}), Env());
  ASSERT_TRUE(kv.WaitFor("Processed size", 60s));
  kv.TypeInterrupt();
  // Ended by the interrupt itself: a kv that went on would be killed by
  // the wait's guard, with another signal.
  const ProcessResult r = kv.Wait(60s);
  EXPECT_EQ(r.signal, SIGINT) << r.out;
  // Nothing reads on after kv. The server may journal late, on a busy
  // machine, the reads kv had in flight when it ended (one of the execution,
  // one of the nodes), but none sent after: over three and a half seconds,
  // anything left reading once a second would pass that allowance.
  const size_t reads = server_.Journal().size();
  std::this_thread::sleep_for(3500ms);
  EXPECT_LE(server_.Journal().size(), reads + 2);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");  // the frame was closed
}

// The prompt of the interactive shell the job tests type their commands at.
constexpr const char* kPrompt = "kv-test$ ";

// Checks that what kv wrote on the terminal after the shell handed it back
// never moves the cursor above the line where that began: each move up goes
// back over no more lines than kv wrote since. So the first move comes after
// a whole new frame, and nothing the shell wrote is erased.
void ExpectNoMoveAboveTheStart(const std::string& text) {
  const std::vector<kv::test::CursorUp> moves = kv::test::MovesUp(text);
  for (const kv::test::CursorUp& move : moves) {
    EXPECT_LE(move.rows, move.drawn) << "the move up at byte " << move.at << " of:\n" << text;
  }
  EXPECT_FALSE(moves.empty()) << "no frame was redrawn in place in:\n" << text;
}

class LiveProgressJob : public LiveProgress {
 protected:
  using LiveProgress::LiveProgress;

  // An interactive shell with job control on a terminal, at its prompt.
  void SetUp() override {
    LiveProgress::SetUp();
    kv::test::Environment env = Env(true);
    env["PS1"] = kPrompt;
    shell_ =
        std::make_unique<kv::test::TerminalProcess>("/bin/bash", Args{"--norc", "--noprofile", "-i"}, env, 200, 24);
    ASSERT_TRUE(Seen(kPrompt, 0));
  }
  void TearDown() override {
    if (!shell_) return;
    shell_->Type("exit\r");
    const ProcessResult r = shell_->Wait(60s);
    EXPECT_FALSE(r.timed_out) << r.out;
  }

  // Where `text` shows up in the shell's terminal from byte `from` on; none
  // (a failure) when it does not within the guard.
  std::optional<size_t> Seen(std::string_view text, size_t from) {
    if (shell_->WaitFor(text, 60s, from)) return shell_->Output().find(text, from);
    ADD_FAILURE() << "no \"" << text << "\" after byte " << from << " of:\n" << shell_->Output();
    return std::nullopt;
  }

  // Runs kv as a job that follows `id` on the live display, stops it with
  // Ctrl-Z once it draws, and goes on with it (`fg`). Returns where kv's
  // output after `fg` begins: after the shell's echo of the job's command
  // line, which ends the line it is on.
  std::optional<size_t> StopAndResume(const std::string& id) {
    std::string command = KV_BINARY;
    for (const std::string& arg : Command({"task", "status", "--progress", "--processed-nodes", "all", id})) {
      command += " '" + arg + "'";
    }
    const size_t typed = shell_->Output().size();
    shell_->Type(command + "\r");
    if (!Seen("Processed size", typed)) return std::nullopt;
    shell_->TypeSuspend();
    const std::optional<size_t> stopped = Seen("Stopped", typed);
    if (!stopped) return std::nullopt;
    std::optional<size_t> prompt = Seen(kPrompt, *stopped);
    if (!prompt) return std::nullopt;
    // Stopped by SIGTSTP as any job on Ctrl-Z: `jobs -l` tells a job
    // stopped by another signal as "Stopped (signal)" and the like.
    shell_->Type("jobs -l\r");
    const std::optional<size_t> listed = Seen(" Stopped", *prompt);
    if (!listed) return std::nullopt;
    EXPECT_NE(shell_->Output().compare(*listed, 10, " Stopped ("), 0) << shell_->Output();
    prompt = Seen(kPrompt, *listed);
    if (!prompt) return std::nullopt;
    shell_->Type("fg\r");
    const std::optional<size_t> echoed = Seen(id, *prompt);
    if (!echoed) return std::nullopt;
    const std::optional<size_t> line_end = Seen("\r\n", *echoed);
    if (!line_end) return std::nullopt;
    return *line_end + 2;
  }

  // Waits for the job's end: what kv wrote from `from` up to the shell's
  // next prompt, and the status the shell saw the job end with.
  std::optional<std::pair<std::string, std::string>> UntilTheJobEnds(size_t from) {
    const std::optional<size_t> prompt = Seen(kPrompt, from);
    if (!prompt) return std::nullopt;
    // The line the command writes ends in ".", CR, LF; the command's echo
    // in a quote.
    shell_->Type("echo \"status=$?.\"\r");
    const std::optional<size_t> said_end = Seen(".\r\n", *prompt);
    if (!said_end) return std::nullopt;
    const std::string& out = shell_->Output();
    const size_t said = out.rfind("status=", *said_end);
    return std::pair{out.substr(from, *prompt - from), out.substr(said, *said_end - said)};
  }

  // The shell's command line that runs `program` with `args`, each quoted.
  static std::string CommandLine(std::string program, const Args& args) {
    for (const std::string& arg : args) program += " '" + arg + "'";
    return program;
  }

  std::unique_ptr<kv::test::TerminalProcess> shell_;
};

// The job tests against a server that holds each answer 0.7 s, as a slow
// server or network does.
class LiveProgressSlowJob : public LiveProgressJob {
 protected:
  LiveProgressSlowJob() : LiveProgressJob(kvtest::SimServerOptions{.answer_delay = 700ms}) {}
};

// After Ctrl-Z and `fg` the display draws its next frame below what the
// shell wrote meanwhile (the stop, the prompt, `fg` and the job's command
// line), and redraws in place again from the frame after it.
TEST_F(LiveProgressJob, AfterCtrlZAndFgTheDisplayGoesOnBelowTheShellsLines) {
  // Running until the display is back, however late: it ends only then.
  const std::string id = AddExecution({{kRunning, 3000, 1500, 2, 1}});
  const std::optional<size_t> resumed = StopAndResume(id);
  ASSERT_TRUE(resumed);
  ASSERT_TRUE(Seen("\x1b[J", *resumed));
  server_.WithState([&](SimState& state) { state.tasks.executions[id].steps.push_back({kDone, 3000, 3000, 2, 2}); });
  const auto ended = UntilTheJobEnds(*resumed);
  ASSERT_TRUE(ended);
  const auto& [text, status] = *ended;
  EXPECT_EQ(status, "status=0") << shell_->Output();
  EXPECT_NE(text.find("done!"), std::string::npos) << text;
  ExpectNoMoveAboveTheStart(text);
}

TEST_F(LiveProgressJob, CtrlCAfterCtrlZAndFgEndsKvBySignal) {
  const std::string id = AddExecution({{kRunning | kPaused, 10, 1}});
  const std::optional<size_t> resumed = StopAndResume(id);
  ASSERT_TRUE(resumed);
  ASSERT_TRUE(Seen("\x1b[J", *resumed));
  shell_->TypeInterrupt();
  const auto ended = UntilTheJobEnds(*resumed);
  ASSERT_TRUE(ended);
  const auto& [text, status] = *ended;
  EXPECT_EQ(status, "status=130") << shell_->Output();  // 128 + SIGINT
  ExpectNoMoveAboveTheStart(text);
}

// Where no thread can be started for the display's reads (another user
// held to one process), they run between its frames, each as long as the
// server holds its answer: Ctrl-C typed meanwhile ends kv by SIGINT once
// the read under way ends, however far behind its ticks the display is.
TEST_F(LiveProgressSlowJob, CtrlCWhileTheReadsRunBetweenTheFramesEndsKvBySignalWithinTwoSeconds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run kv as another user held to one process";
  const std::string id = AddExecution({{kRunning | kPaused, 10, 1}});
  const std::string command = CommandLine(
      "HOME=/nonexistent setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 -- " KV_PLAIN_BINARY,
      {"--url", server_.BaseURL(), "--access-token", kToken, "task", "status", "--progress", "--processed-nodes",
       "all", id});
  const size_t typed = shell_->Output().size();
  shell_->Type(command + "\r");
  ASSERT_TRUE(Seen("reads the server between its frames", typed));
  const std::optional<size_t> drawn = Seen("Processed size", typed);
  ASSERT_TRUE(drawn);
  const auto interrupted = std::chrono::steady_clock::now();
  shell_->TypeInterrupt();
  ASSERT_TRUE(Seen(kPrompt, *drawn));
  // Each read takes 0.7 s; a kv that went on to its next read, or to the
  // end of the run, would take longer.
  EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 2s) << shell_->Output();
  const auto ended = UntilTheJobEnds(*drawn);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->second, "status=130") << shell_->Output();  // 128 + SIGINT
}

// While kv is a job in the background, after Ctrl-Z and `bg` or after a
// stop and a continue sent from elsewhere, the display follows the run and
// draws nothing; back in the foreground (`fg`) it draws below the shell's
// lines, going back over none of them.
TEST_F(LiveProgressJob, InTheBackgroundNothingIsDrawnAndAfterFgTheDisplayGoesOnBelowTheShellsLines) {
  for (const bool from_elsewhere : {false, true}) {
    SCOPED_TRACE(from_elsewhere ? "stopped and continued by signals from elsewhere" : "Ctrl-Z and bg");
    // Running until the display is back, however late: it ends only then.
    const std::string id = AddExecution({{kRunning, 3000, 1500, 2, 1}});
    // kv's process id, told by the shell that becomes kv.
    const std::string command = CommandLine(
        "sh -c 'printf \"kv-pid %s\\n\" $$; exec \"$0\" \"$@\"' " KV_BINARY,
        Command({"task", "status", "--progress", "--processed-nodes", "all", id}));
    const size_t typed = shell_->Output().size();
    shell_->Type(command + "\r");
    ASSERT_TRUE(Seen("Processed size", typed));
    const std::string& out = shell_->Output();
    pid_t pid = 0;
    for (size_t at = out.find("kv-pid ", typed); at != std::string::npos && pid == 0; at = out.find("kv-pid ", at + 1)) {
      pid = static_cast<pid_t>(std::atoi(out.c_str() + at + 7));
    }
    ASSERT_GT(pid, 0) << out;
    std::optional<size_t> prompt;
    if (from_elsewhere) {
      ASSERT_EQ(kill(pid, SIGTSTP), 0);
      const std::optional<size_t> stopped = Seen("Stopped", typed);
      ASSERT_TRUE(stopped);
      prompt = Seen(kPrompt, *stopped);
      ASSERT_TRUE(prompt);
      ASSERT_EQ(kill(pid, SIGCONT), 0);
    } else {
      shell_->TypeSuspend();
      const std::optional<size_t> stopped = Seen("Stopped", typed);
      ASSERT_TRUE(stopped);
      prompt = Seen(kPrompt, *stopped);
      ASSERT_TRUE(prompt);
      shell_->Type("bg\r");
      const std::optional<size_t> sent = Seen("&\r\n", *prompt);  // "[1]+ command &"
      ASSERT_TRUE(sent);
      prompt = Seen(kPrompt, *sent);
      ASSERT_TRUE(prompt);
    }
    const size_t at_prompt = *prompt + std::string_view(kPrompt).size();
    // Two more reads: kv has gone through at least one tick in the
    // background.
    ASSERT_TRUE(WaitForReads(id, ExecutionReads(id).size() + 2));
    shell_->Type("fg\r");
    const std::optional<size_t> echoed = Seen(id, at_prompt);
    ASSERT_TRUE(echoed);
    // Nothing came between the prompt and the echo of `fg`.
    EXPECT_EQ(shell_->Output().compare(at_prompt, 2, "fg"), 0) << shell_->Output().substr(at_prompt);
    const std::optional<size_t> line_end = Seen("\r\n", *echoed);
    ASSERT_TRUE(line_end);
    const size_t resumed = *line_end + 2;
    ASSERT_TRUE(Seen("\x1b[J", resumed));
    server_.WithState(
        [&](SimState& state) { state.tasks.executions[id].steps.push_back({kDone, 3000, 3000, 2, 2}); });
    const auto ended = UntilTheJobEnds(resumed);
    ASSERT_TRUE(ended);
    const auto& [text, status] = *ended;
    EXPECT_EQ(status, "status=0") << shell_->Output();
    EXPECT_NE(text.find("done!"), std::string::npos) << text;
    ExpectNoMoveAboveTheStart(text);
  }
}

// kv put in the background by a script, or started under `trap '' INT`,
// has SIGINT ignored: the Ctrl-C meant for the foreground is not for it, and
// its run goes on to the end. So it is for SIGTSTP ignored at start (`trap
// '' TSTP`): Ctrl-Z does not stop kv.
TEST_F(LiveProgress, ASignalIgnoredAtStartStaysIgnored) {
  for (const auto& [signal, name] : {std::pair{SIGINT, "INT"}, std::pair{SIGTSTP, "TSTP"}}) {
    SCOPED_TRACE(name);
    const std::string id = AddExecution(kThreeSeconds);
    kv::test::RunningProcess kv("/bin/sh",
                                ThroughShell(std::string("trap '' ") + name + "; exec \"$0\" \"$@\"",
                                             Command({"task", "status", "--progress", id})),
                                Env());
    ASSERT_TRUE(WaitForReads(id));
    kv.Kill(signal);
    // A kv that stopped would be killed by the wait's guard.
    const ProcessResult r = kv.Wait(60s);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Processed size"), std::string::npos) << r.out;
  }
}

// Standard input and error closed at start are held on /dev/null while kv
// runs, so the sockets and files of the run never take their numbers (a log
// line written to standard error would land in them).
TEST_F(LiveProgress, ClosedStandardStreamsKeepTheirNumbers) {
  const std::string id = AddExecution({{kRunning | kPaused, 10, 1}});
  kv::test::RunningProcess kv(
      "/bin/sh", ThroughShell("exec \"$0\" \"$@\" <&- 2>&-", Command({"task", "status", "--progress", id})), Env());
  ASSERT_TRUE(WaitForReads(id));
  for (const int fd : {0, 2}) {
    std::error_code error;
    const std::string link = "/proc/" + std::to_string(kv.pid()) + "/fd/" + std::to_string(fd);
    const auto target = std::filesystem::read_symlink(link, error);
    EXPECT_EQ(target, "/dev/null") << "descriptor " << fd << ": " << error.message();
  }
  kv.Kill(SIGKILL);
}

TEST_F(LiveProgress, AnUnknownExecutionEndsWithTheServersMessage) {
  const ProcessResult r = kv::test::RunProcess(
      KV_BINARY, Command({"task", "status", "--progress", "65a1b2c3ffffffffffffffff"}), Env(), {.timeout = 60s});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("level=fatal msg=\"Can't run KV\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
}

}  // namespace
