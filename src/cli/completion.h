// Bash completion: the program is run with the words typed so far and a last
// argument "--generate-bash-completion", and prints the candidates.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "src/cli/command.h"
#include "src/utils/console.h"

namespace kv::cli {

inline constexpr std::string_view kCompletionFlag = "--generate-bash-completion";

// `args` is the command line without the completion argument. Descends
// through the sub-commands named in it (reading each level's options, running
// no hook) and prints, one per line, the names and aliases of the visible
// sub-commands of the level reached; or, when the last argument begins with a
// dash, the names of that level's visible options that begin with what was
// typed.
void PrintCompletion(const Command& root, std::span<const std::string> args, Console& console);

}  // namespace kv::cli
