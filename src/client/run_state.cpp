/*
 * Looks up the run's state in the context's data slot, turning every way it can be absent into an
 * error.
 */
#include "src/client/run_state.h"

#include <any>

namespace kv::client {

sdk::Expected<RunState*> GetRunState(cli::Context& context) {
  RunState* state = std::any_cast<RunState>(&context.data());
  // The pointer form of any_cast gives null for an empty slot or another type, where the reference
  // form would throw.
  if (state == nullptr || state->seams == nullptr) return sdk::Unexpected("kv's run state is missing");
  return state;
}

}  // namespace kv::client
