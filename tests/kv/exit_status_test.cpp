// The one place where a failure's kind becomes kv's exit status, and what is
// still written on the way out.
#include "src/commands/exit_status.h"

#include <gtest/gtest.h>

namespace kv::commands {
namespace {

using Kind = cli::Failure::Kind;

TEST(ExitStatus, EachKindGivesItsStatusAndItsLastWords) {
  const struct {
    const char* name;
    std::optional<cli::Failure> failure;
    int status;
    std::string err;
  } cases[] = {
      {"success", std::nullopt, 0, ""},
      {"usage", cli::Failure::Usage("Required TASKID not set"), 2, "Required TASKID not set\n"},
      {"ordinary", sdk::Error("no such alias"), 1, "level=fatal msg=\"Can't run KV\" error=\"no such alias\"\n"},
      // The error field is quoted and escaped as any log value.
      {"ordinary, quoted", cli::Failure(Kind::kOrdinary, "bad \"x\"\n"), 1,
       "level=fatal msg=\"Can't run KV\" error=\"bad \\\"x\\\"\\n\"\n"},
      {"ordinary, empty", cli::Failure(Kind::kOrdinary, ""), 1, "level=fatal msg=\"Can't run KV\" error=\n"},
      // Its own fatal line was written when it was made: no second one.
      {"already logged", cli::Failure::Logged(), 1, ""},
      {"message", cli::Failure::Message("Can't list logs: 500 Internal Server Error"), 1,
       "Can't list logs: 500 Internal Server Error\n"},
      // A message may carry the server's status line: its control
      // characters are shown as U+FFFD, never written raw.
      {"message with control characters", cli::Failure::Message("Can't list services: 503 Bad \x1b[31mRED\a"), 1,
       "Can't list services: 503 Bad \xef\xbf\xbd[31mRED\xef\xbf\xbd\n"},
      {"no such command", cli::Failure::NoSuchCommand("No help topic for 'nosuch'"), 3, "No help topic for 'nosuch'\n"},
      // Every kind's words pass the masking of every message.
      {"usage quoting a password", cli::Failure::Usage("Unexpected argument \"http://a:S3CRET@h\""), 2,
       "Unexpected argument \"http://a:xxxxx@h\"\n"},
      {"ordinary quoting a password", sdk::Error("parse \"http://a:S3CRET@h\": bad"), 1,
       "level=fatal msg=\"Can't run KV\" error=\"parse \\\"http://a:xxxxx@h\\\": bad\"\n"},
      {"no such command quoting a password", cli::Failure::NoSuchCommand("No help topic for 'http://a:S3CRET@h'"), 3,
       "No help topic for 'http://a:xxxxx@h'\n"},
      // A message-only kind without a message writes no empty line.
      {"usage, empty", cli::Failure::Usage(""), 2, ""},
  };
  for (const auto& c : cases) {
    TestConsole console;
    Logger logger(console);
    EXPECT_EQ(ExitStatus(c.failure, logger), c.status) << c.name;
    EXPECT_EQ(console.ErrText(), c.err) << c.name;
    EXPECT_EQ(console.OutText(), "") << c.name;
  }
}

}  // namespace
}  // namespace kv::commands
