/*
 * Passes the formatter to client::Print and turns an error it returns into a cli::Failure through
 * client::Fatal.
 */
#include "src/tasks/print_result.h"

#include "src/client/action.h"

namespace kv::tasks {

std::optional<cli::Failure> PrintResult(cli::Context& context, client::RunState& run,
                                        const client::Formatter& formatter, std::string_view marshal_failure) {
  if (auto error = client::Print(context.console(), run.seams->env, run.json, formatter)) {
    return client::Fatal(run, marshal_failure, *error);
  }
  // Empty tells the caller that client::Print returned no error.
  return {};
}

}  // namespace kv::tasks
