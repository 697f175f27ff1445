#include <any>
#include <string>

#include "src/commands/commands.h"
#include "src/commands/not_available.h"

namespace kv::commands {
namespace {

// A point in time. Until the time parser is part of the build the value is
// kept as written (the last one given wins).
cli::Option TimeOption(std::string name, std::string alias, std::string usage) {
  return {.name = std::move(name),
          .aliases = {std::move(alias)},
          .usage = std::move(usage),
          .kind = cli::CustomKind{.parse = [](std::string_view text, const std::any&) -> sdk::Expected<std::any> {
            return std::any(std::string(text));
          }}};
}

}  // namespace

void SetupAdmin(cli::App& app) {
  cli::Command status{.name = "status", .usage = "list all services status", .action = NotAvailable};
  cli::Command logs{
      .name = "logs",
      .usage = "display application logs",
      .options = {TimeOption("since", "S", "show logs not older than the specified date"),
                  TimeOption("until", "U", "show logs not newer than the specified date"),
                  {.name = "tag", .aliases = {"u"}, .usage = "filter by tags", .kind = cli::TextListKind{}},
                  {.name = "level", .usage = "minimum level of logs, one of [trace debug info warn error fatal]"}},
      .action = NotAvailable};
  app.commands.push_back({.name = "admin", .commands = {std::move(status), std::move(logs)}});
}

}  // namespace kv::commands
