// Reads the options of one level from the arguments that follow its name.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "src/cli/option_set.h"

namespace kv::cli {

// Options precede arguments: reading stops at the first argument that is not
// an option ("-" alone is an argument) or after a lone "--", which is
// dropped. "-name" and "--name" are alike; a value follows "=" or is the next
// argument, whatever it looks like. An on/off option never takes the next
// argument. The command line wins over the environment, which wins over the
// default. Gives back the remaining arguments, and in `ended_by_dashes`
// whether a lone "--" ended the options; the error text is the one shown
// after "Incorrect Usage:".
sdk::Expected<std::vector<std::string>> ParseOptions(OptionSet& options, std::span<const std::string> args,
                                                     const EnvLookup& env, bool* ended_by_dashes = nullptr);

}  // namespace kv::cli
