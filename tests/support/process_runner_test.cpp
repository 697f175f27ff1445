// The process runner: what a program printed, how it ended, what it was
// given, an output that cannot be written, the memory it took, and a program
// that overruns its time.
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/interrupts_ignored.h"

namespace kv::test {
namespace {

ProcessResult Shell(const std::string& script, const Environment& env = {}, const ProcessOptions& options = {}) {
  return RunProcess("/bin/sh", {"-c", script}, env, options);
}

TEST(RunProcessTest, StreamsStatusesAndSignals) {
  ProcessResult printed = Shell("printf out; printf err >&2; exit 3");
  EXPECT_EQ(printed.status, 3);
  EXPECT_EQ(printed.signal, 0);
  EXPECT_EQ(printed.out, "out");
  EXPECT_EQ(printed.err, "err");

  ProcessResult killed = Shell("kill -TERM $$");
  EXPECT_EQ(killed.status, -1);
  EXPECT_EQ(killed.signal, SIGTERM);

  // More than a pipe holds, on both streams at once.
  ProcessResult large = Shell("head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2");
  EXPECT_EQ(large.out.size(), 300000u);
  EXPECT_EQ(large.err.size(), 200000u);

  EXPECT_EQ(RunProcess("/no/such/program", {}, {}).status, 127);
}

TEST(RunProcessTest, GivesExactlyTheEnvironmentAndInput) {
  ProcessResult env = Shell("echo \"[$A][${HOME-unset}]\"", {{"A", "x y"}});
  EXPECT_EQ(env.out, "[x y][unset]\n");

  ProcessResult no_input = Shell("cat");
  EXPECT_EQ(no_input.status, 0);
  EXPECT_EQ(no_input.out, "");
  ProcessResult input = Shell("cat", {}, {.input = "line\nsecond"});
  EXPECT_EQ(input.out, "line\nsecond");

  // A program named without a slash is looked up in this process's PATH.
  EXPECT_EQ(RunProcess("sh", {"-c", "exit 4"}, {}).status, 4);
  EXPECT_EQ(CurrentEnvironment().count("PATH"), 1u);
}

TEST(RunProcessTest, StandardOutputThatCannotBeWritten) {
  struct Case {
    const char* script;
    OutputTo output;
    int status;
    int signal;
    const char* error;  // in standard error
  };
  const Case cases[] = {
      {"exec head -c 1 /dev/zero", OutputTo::kDevFull, 1, 0, "No space left on device"},
      {"exec head -c 1 /dev/zero", OutputTo::kClosed, 1, 0, "Bad file descriptor"},
      {"exec head -c 1 /dev/zero", OutputTo::kGoneReader, -1, SIGPIPE, ""},
      // How a parent that ignores SIGPIPE starts its children.
      {"trap '' PIPE; exec head -c 1 /dev/zero", OutputTo::kGoneReader, 1, 0, "Broken pipe"},
  };
  for (const auto& c : cases) {
    ProcessResult r = Shell(c.script, {}, {.output = c.output});
    EXPECT_EQ(r.status, c.status) << c.script << " " << static_cast<int>(c.output);
    EXPECT_EQ(r.signal, c.signal) << c.script << " " << static_cast<int>(c.output);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(RunProcessTest, GivesThePeakMemoryOfTheOneRun) {
  // dd holds its whole block while it copies it.
  ProcessResult large = Shell("exec dd if=/dev/zero of=/dev/null bs=128M count=1 2>/dev/null");
  ASSERT_EQ(large.status, 0);
  EXPECT_GT(large.max_rss_kib, 128 * 1024);
  // A small program run after it is measured alone, not as the largest so far.
  ProcessResult small = Shell("exit 0");
  ASSERT_EQ(small.status, 0);
  EXPECT_GT(small.max_rss_kib, 0);
  EXPECT_LT(small.max_rss_kib, 64 * 1024);
}

TEST(RunProcessTest, KillsAProgramThatOverrunsItsTime) {
  ProcessResult r = Shell("exec sleep 30", {}, {.timeout = std::chrono::milliseconds(100)});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
}

TEST(RunProcessTest, InterruptsAreAtTheirDefaultsWhateverThisProgramGot) {
  // This program started as a script's background job: SIGINT and SIGQUIT
  // ignored, and here blocked too. The program run gets them as a shell's
  // foreground job does, unless it says otherwise itself.
  const InterruptsIgnored ignored;
  const struct {
    const char* script;
    bool ignored;
  } cases[] = {{"exec cat /proc/self/status", false}, {"trap '' INT QUIT; exec cat /proc/self/status", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ProcessResult r = Shell(c.script);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const int signal : {SIGINT, SIGQUIT}) {
      EXPECT_EQ(SignalInStatus(r.out, "SigIgn", signal), c.ignored) << signal << "\n" << r.out;
      EXPECT_FALSE(SignalInStatus(r.out, "SigBlk", signal)) << signal << "\n" << r.out;
    }
  }
}

TEST(RunningProcessTest, EndsWhenTheTestEndsIt) {
  RunningProcess running("/bin/sh", {"-c", "echo started; exec sleep 30"}, {});
  running.Kill(SIGTERM);
  ProcessResult r = running.Wait();
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(r.timed_out);
}

}  // namespace
}  // namespace kv::test
