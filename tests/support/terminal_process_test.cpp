#include "tests/support/terminal_process.h"

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/interrupts_ignored.h"

namespace kv::test {
namespace {

// The waits are guards against a hang only, far past what a shell takes.
TEST(TerminalProcessTest, TheProgramSeesATerminalOfTheSizeAndCtrlCEndsIt) {
  TerminalProcess sized("/bin/sh", {"-c", "test -t 1 && echo terminal; stty size"}, CurrentEnvironment(), 100, 30);
  ProcessResult r = sized.Wait(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("terminal"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("30 100"), std::string::npos) << r.out;

  TerminalProcess waiting("/bin/sh", {"-c", "echo ready; exec cat"}, CurrentEnvironment());
  ASSERT_TRUE(waiting.WaitFor("ready", std::chrono::seconds(60)));
  waiting.TypeInterrupt();
  r = waiting.Wait(std::chrono::seconds(60));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGINT);
}

// Started from a program that a script put in the background (SIGINT and
// SIGQUIT ignored), the program on the terminal still gets both at their
// defaults, as a shell's foreground job: Ctrl-C ends it.
TEST(TerminalProcessTest, InterruptsAreAtTheirDefaultsWhateverThisProgramGot) {
  const InterruptsIgnored ignored;
  TerminalProcess status("/bin/sh", {"-c", "exec cat /proc/self/status"}, CurrentEnvironment());
  ProcessResult r = status.Wait(std::chrono::seconds(60));
  ASSERT_EQ(r.status, 0) << r.out;
  for (const int signal : {SIGINT, SIGQUIT}) {
    EXPECT_FALSE(SignalInStatus(r.out, "SigIgn", signal)) << signal << "\n" << r.out;
    EXPECT_FALSE(SignalInStatus(r.out, "SigBlk", signal)) << signal << "\n" << r.out;
  }

  TerminalProcess waiting("/bin/sh", {"-c", "echo ready; exec cat"}, CurrentEnvironment());
  ASSERT_TRUE(waiting.WaitFor("ready", std::chrono::seconds(60)));
  waiting.TypeInterrupt();
  r = waiting.Wait(std::chrono::seconds(60));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGINT);
}

}  // namespace
}  // namespace kv::test
