// A result shown as a live display: it writes itself to a writer for as long
// as it runs (the progress of a task execution).
#pragma once

#include <functional>
#include <ostream>

#include "sdk/core/error.h"
#include "src/cli/option_set.h"
#include "src/utils/console.h"

namespace kv::client {

// Where the text form is drawn: whether standard output is a terminal that
// takes cursor moves (the display may then move the cursor; a terminal whose
// TERM is "dumb" does not count) and its size, read anew at each call (the
// window may change while the display runs); unset when not known.
//
// `foreground` tells, at each call, whether kv is the terminal's foreground
// job (the display draws only then); unset: always.
struct ProgressTarget {
  bool terminal = false;
  std::function<TerminalSize()> size;
  std::function<bool()> foreground = {};
};

class ProgressFormatter {
 public:
  virtual ~ProgressFormatter() = default;
  // Write the JSON form or the text form to `out`, returning when the
  // display ends. An error ends the display and is the run's error.
  virtual sdk::Status JSON(std::ostream& out) = 0;
  virtual sdk::Status String(std::ostream& out, const ProgressTarget& target) = 0;
};

// Runs the JSON form (json on) or the text form with standard output as the
// writer and gives its outcome; nothing is added to the output. In text form
// the writer leaves colours out unless standard output is a terminal that
// takes them (see ColorsEnabled).
sdk::Status PrintProgress(Console& console, const cli::EnvLookup& env, bool json, ProgressFormatter& formatter);

}  // namespace kv::client
