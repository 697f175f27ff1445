#include "src/commands/exit_status.h"

#include <ostream>

#include "src/client/output/shown_text.h"

namespace kv::commands {
namespace {

// The message alone on standard error; an empty one writes nothing. These
// messages carry the server's words (a status line, a body's message) and
// the user's arguments, so they are written as any server text is shown:
// control characters and broken UTF-8 become U+FFFD.
int Tell(Console& console, const std::string& message, int status) {
  if (!message.empty()) console.Err() << client::ShownText(message) << '\n' << std::flush;
  return status;
}

}  // namespace

int ExitStatus(const std::optional<cli::Failure>& failure, Console& console, Logger& logger) {
  if (!failure) return 0;
  using Kind = cli::Failure::Kind;
  switch (failure->kind) {
    case Kind::kUsage:
      return Tell(console, failure->message, 2);
    case Kind::kMessage:
      return Tell(console, failure->message, 1);
    case Kind::kLogged:
      return 1;
    case Kind::kNoSuchCommand:
      return Tell(console, failure->message, 3);
    case Kind::kOrdinary:
      break;
  }
  logger.Fatal(kRunFailure, {{"error", failure->message}});
  return 1;
}

}  // namespace kv::commands
