// How a run of kv ends: the one place where a failure's kind becomes the
// process's exit status.
#pragma once

#include <optional>
#include <string_view>

#include "src/cli/failure.h"
#include "src/utils/logger.h"

namespace kv::commands {

inline constexpr const char* kRunFailure = "Can't run KV";

// The fatal line of a run that memory ran out on before it made or started
// anything, as ExitStatus writes it, made beforehand: written when memory
// ran out even for that line.
inline constexpr std::string_view kOutOfMemoryLine = "level=fatal msg=\"Can't run KV\" error=\"out of memory\"\n";

// Writes what `failure` still has to say and gives the exit status:
//   none                  0, nothing written;
//   usage                 2, the message alone on standard error;
//   message               1, the message alone on standard error;
//   ordinary              1, the fatal line kRunFailure with error=<message>
//                            and the fields `started` (what the run made or
//                            set going on the server, StartedWork);
//   logged                1, nothing more (its fatal line is written);
//   no such command       3, the message alone on standard error.
// A message written alone is one line, written by Logger::Tell: masked and
// cut as every message is, and shown as server texts are (it may carry the
// server's words).
int ExitStatus(const std::optional<cli::Failure>& failure, Logger& logger, const LogFields& started = {});

}  // namespace kv::commands
