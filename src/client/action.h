// How a kv action is written and how it fails.
//
// An action that needs the run's state is written as
//
//   std::optional<cli::Failure> TaskList(cli::Context& context, client::RunState& run);
//
// and registered as `.action = client::WithRunState(TaskList)`. It ends in
// one of these ways:
//   - success: `return {};` (status 0);
//   - a usage fault the user can mend (a missing argument, a value out of
//     range): `return cli::Failure::Usage("Required TASKID not set");`, the
//     message alone on standard error and status 2;
//   - a failure of the run (the server refused, an answer could not be read):
//     `return client::Fatal(run, "Can't list tasks", error);`, one line
//     `level=fatal msg="Can't list tasks" error="..."` on standard error and
//     status 1;
//   - the connection's failure, as NewSDKClient gives it:
//     `if (!connection) return connection.error();`;
//   - the result printed, or the fatal line when its JSON form can't be
//     written: `return client::PrintResult(context, run, formatter,
//     "Can't marshal tasks into JSON");`.
// An sdk::Error returned as it is ends in the application's fatal line
// "Can't run KV" and status 1: only for failures with no message of their
// own. The application chooses each status (commands/exit_status.h).
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "sdk/core/error.h"
#include "src/cli/command.h"
#include "src/cli/context.h"
#include "src/client/output/print.h"
#include "src/client/run_state.h"
#include "src/utils/logger.h"

namespace kv::client {

using RunAction = std::function<std::optional<cli::Failure>(cli::Context& context, RunState& run)>;

// `action` as a command's handler: it receives the run's state.
cli::Handler WithRunState(RunAction action);

// Logs the fatal line `message` with the field error=<the error's text> and
// gives the failure that ends the run with nothing more said (status 1).
// The line also names what the run made or started on the server
// (StartedWork).
cli::Failure Fatal(RunState& run, std::string_view message, const sdk::Error& error);
// The same with fields of the caller's choice; write them as
// `LogFields{{"key", "value"}}` (a bare brace list would also fit sdk::Error).
cli::Failure Fatal(RunState& run, std::string_view message, const LogFields& fields = {});

// Prints a command's result as text or, in JSON mode, as JSON. When its JSON
// form cannot be written: Fatal(run, marshal_failure, <the writer's error>).
std::optional<cli::Failure> PrintResult(cli::Context& context, RunState& run, const Formatter& result,
                                        std::string_view marshal_failure);

}  // namespace kv::client
