/*
 * Registers the admin group with its sub-commands status and logs. Nothing is queried here: the
 * commands only describe their options and actions, which run later with the run state that
 * WithRunState hands them. The time options of logs are parsed against the clock passed in, so a
 * test can fix "now".
 */
#include "src/commands/admin.h"

#include <utility>

#include "src/admin/logs_query.h"
#include "src/cli/time_option.h"
#include "src/client/action.h"
#include "src/commands/admin_logs.h"
#include "src/commands/admin_status.h"

namespace kv::commands {

// The lambda shares ownership of the clock, so a parser holding a copy of it can still read the
// time after SetupAdmin has returned. Both since and until are given the same lambda, which is why
// it is not moved into either.
void SetupAdmin(cli::App& app, std::shared_ptr<Clock> clock) {
  // "now" of the time options is read from the run's clock, once per value.
  auto now = [clock = std::move(clock)] { return clock->Now(); };
  cli::Command status{.name = "status",
                      .usage = "list all services status",
                      .max_args = 0,
                      .action = client::WithRunState(AdminStatus)};
  cli::Command logs{
      .name = "logs",
      .usage = "display application logs",
      .description = cli::kTimeValueHelp,
      .options =
          {flag::kSince.Define({.aliases = {"S"}, .usage = "show logs not older than the specified date"},
                               cli::TimeParser(now)),
           flag::kUntil.Define({.aliases = {"U"}, .usage = "show logs not newer than the specified date"},
                               cli::TimeParser(now)),
           flag::kTag.Define({.aliases = {"u"}, .usage = "filter by tags"}),
           flag::kLevel.Define({.usage = "minimum level of logs, one of " + admin::LogLevelList()})},
      .max_args = 0,
      .action = client::WithRunState(AdminLogs)};
  app.commands.push_back({.name = "admin", .commands = {std::move(status), std::move(logs)}});
}

}  // namespace kv::commands
