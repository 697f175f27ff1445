/*
 * Joins command actions to the run state and reports their errors through the run's logger. Fatal
 * writes the line and gives back a failure marked as logged, which the action must return so that
 * the run ends without a second message.
 */
#include "src/client/action.h"

#include <utility>

namespace kv::client {

cli::Handler WithRunState(RunAction action) {
  return [action = std::move(action)](cli::Context& context) -> std::optional<cli::Failure> {
    auto state = GetRunState(context);
    // Without a run state the action is not called at all.
    if (!state) return state.error();
    return action(context, **state);
  };
}

cli::Failure Fatal(RunState& run, std::string_view message, const sdk::Error& error) {
  return Fatal(run, message, LogFields{{"error", error.Text()}});
}

cli::Failure Fatal(RunState& run, std::string_view message, const LogFields& fields) {
  LogFields all = run.work->Fields();
  // The call's own fields are written last, so they win over the work's fields of the same key.
  for (const auto& [key, value] : fields) all[key] = value;
  run.seams->logger.Fatal(message, all);
  return cli::Failure::Logged();
}

std::optional<cli::Failure> PrintResult(cli::Context& context, RunState& run, const Formatter& result,
                                        std::string_view marshal_failure) {
  if (auto error = Print(context.console(), run.seams->env, run.json, result))
    return Fatal(run, marshal_failure, *error);
  return {};
}

}  // namespace kv::client
