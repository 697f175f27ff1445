// The check of the words a command's action takes after its options: a word
// the command does not take is refused, never ignored, so that an option
// written after the arguments cannot pass unnoticed.
#pragma once

#include <optional>

#include "src/cli/context.h"
#include "src/cli/failure.h"

namespace kv::cli {

// The usage failure for the first word of context.args() that the command
// (context.command()) does not take, as its max_args and args_are_not_options
// declare, or none. `ended_by_dashes`: a lone "--" ended the options, so
// every word is an argument whatever it looks like.
std::optional<Failure> CheckArguments(const Context& context, bool ended_by_dashes);

}  // namespace kv::cli
