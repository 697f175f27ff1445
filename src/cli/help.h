// Help pages of the application, of command groups and of commands.
#pragma once

#include <string>
#include <string_view>

#include "src/cli/app.h"
#include "src/cli/command.h"
#include "src/cli/context.h"

namespace kv::cli {

// The help of `level`, whose full name is `path` ("kv task run"). `app` is
// given for the application level only: it adds the version and the notice.
// Hidden options and commands are left out; a default is shown from the
// definition only (never from the environment), with the names of the
// option's environment variables.
std::string HelpText(const Command& level, std::string_view path, const App* app);

// Prints the help of the context's level on standard output.
void ShowHelp(const Context& context);

}  // namespace kv::cli
