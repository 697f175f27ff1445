#include "tests/support/terminal_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "tests/support/interrupts_ignored.h"

namespace kv::test {
namespace {

// The waits are guards against a hang only, far past what a shell takes.
TEST(TerminalProcessTest, TheProgramSeesATerminalOfTheSize) {
  TerminalProcess sized("/bin/sh", {"-c", "test -t 1 && echo terminal; stty size"}, CurrentEnvironment(), 100, 30);
  ProcessResult r = sized.Wait(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("terminal"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("30 100"), std::string::npos) << r.out;
}

// The program on the terminal gets SIGINT and SIGQUIT at their defaults, as
// a shell's foreground job, also when a script put this program in the
// background (both ignored): Ctrl-C ends it.
TEST(TerminalProcessTest, CtrlCEndsTheProgramWhateverThisProgramGot) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "started as a background job" : "started in the foreground");
    std::optional<InterruptsIgnored> ignored;
    if (background) ignored.emplace();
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
}

}  // namespace
}  // namespace kv::test
