#include "tests/support/terminal_process.h"

#include <gtest/gtest.h>

#include <csignal>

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

}  // namespace
}  // namespace kv::test
