// A run whose result could not be written has failed, whatever the command
// made of it: the error is told on standard error. A reader that went away
// (EPIPE) took only part of the result; the run fails without a word, as a
// pipeline's writer does when its reader quits early.
#pragma once

#include <optional>

#include "src/cli/failure.h"
#include "src/utils/console.h"

namespace kv::client {

// Flushes standard output and gives the failure of its first failed write,
// if any, or of the stream itself when it failed without a write failing.
std::optional<cli::Failure> OutputFailure(Console& console);

}  // namespace kv::client
