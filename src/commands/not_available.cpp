/*
 * Ignores its context and gives the same error on each call.
 */
#include "src/commands/not_available.h"

namespace kv::commands {

cli::Outcome NotAvailable(cli::Context&) { return sdk::Error("command not available in this build yet"); }

}  // namespace kv::commands
