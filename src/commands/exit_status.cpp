/*
 * Maps a failure's kind to a number and writes its message first where that is still to be done;
 * an ordinary failure leaves the switch for the fatal line below it.
 */
#include "src/commands/exit_status.h"

namespace kv::commands {
namespace {

// The message alone on standard error (Logger::Tell); an empty one writes
// nothing.
int Tell(Logger& logger, const std::string& message, int status) {
  logger.Tell(message);
  return status;
}

}  // namespace

int ExitStatus(const std::optional<cli::Failure>& failure, Logger& logger, const LogFields& started) {
  if (!failure) return 0;
  using Kind = cli::Failure::Kind;
  switch (failure->kind) {
    case Kind::kUsage:
      return Tell(logger, failure->message, 2);
    case Kind::kMessage:
      return Tell(logger, failure->message, 1);
    case Kind::kLogged:
      return 1;
    case Kind::kNoSuchCommand:
      return Tell(logger, failure->message, 3);
    case Kind::kOrdinary:
      break;
  }
  // Works on a copy and sets error last, so the failure's message replaces an error field that
  // started may hold.
  LogFields fields = started;
  fields["error"] = failure->message;
  logger.Fatal(kRunFailure, fields);
  return 1;
}

}  // namespace kv::commands
