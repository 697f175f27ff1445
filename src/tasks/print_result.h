// Printing a task command's result, and the fatal line when its JSON form
// cannot be written.
#pragma once

#include <string_view>

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/output/print.h"
#include "src/client/run_state.h"

namespace kv::tasks {

// Prints the formatter as text or, in JSON mode, as JSON. When its JSON form
// cannot be written: the fatal line `marshal_failure` with the field error,
// and status 1.
std::optional<cli::Failure> PrintResult(cli::Context& context, client::RunState& run,
                                        const client::Formatter& formatter, std::string_view marshal_failure);

}  // namespace kv::tasks
