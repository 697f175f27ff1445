/*
 * Tells whether a terminal takes control sequences; with no environment lookup, it does.
 */
#include "src/client/output/smart_terminal.h"

namespace kv::client {

bool SmartTerminal(bool is_terminal, const cli::EnvLookup& env) {
  if (!is_terminal) return false;
  if (!env) return true;
  return env("TERM") != "dumb";
}

}  // namespace kv::client
