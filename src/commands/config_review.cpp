#include "src/commands/config_actions.h"

namespace kv::commands {

cli::Outcome ConfigReview(cli::Context&) { return sdk::Error("config review is not available yet"); }

}  // namespace kv::commands
