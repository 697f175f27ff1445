/*
 * Builds the run's configuration from the file and the command line and keeps it in the run state.
 * SetGlobals is a before-hook: it stores json and config-dir, then GetConfig loads the file on top
 * of the aliases already in memory and lays the given options over the current alias. It can run
 * more than once in a run, each time handing the previous aliases on to the next load.
 */
#include "src/client/set_globals.h"

#include "src/client/configuration_load.h"
#include "src/client/run_state.h"

namespace kv::client {

std::vector<std::string> SplitScopes(std::string_view text) {
  std::vector<std::string> scopes;
  std::string piece;
  for (char c : text) {
    // Separators in a row make no empty scope: "a+, b" gives "a" and "b", and a text of separators
    // alone gives an empty list.
    if (c == '+' || c == ',' || c == ' ' || c == '\t') {
      if (!piece.empty()) scopes.push_back(std::move(piece));
      // A moved-from string has no specified value, so it is cleared before the next scope is
      // gathered.
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) scopes.push_back(std::move(piece));
  return scopes;
}

Configuration GetConfig(const cli::Context& context, AliasMap aliases, Logger& logger) {
  const std::string path =
      context.IsSet("config") ? context.Text("config") : context.Text("config-dir") + "/config.json";
  Configuration config = LoadConfiguration(path, std::move(aliases), logger);
  config.alias = context.Text("alias");

  AliasConfiguration& alias = config.CurrentAlias();
  const std::pair<const char*, std::string*> texts[] = {
      {"url", &alias.url},
      {"username", &alias.username},
      {"password", &alias.password},
      {"access-token", &alias.access_token},
      {"refresh-token", &alias.refresh_token},
      {"authorization-endpoint", &alias.device.auth_endpoint},
      {"token-endpoint", &alias.device.token_endpoint},
      {"client-id", &alias.device.client_id},
  };
  for (const auto& [option, field] : texts) {
    // An option that was not set leaves the alias's loaded value alone, so defaults never
    // overwrite what the file holds.
    if (context.IsSet(option)) *field = context.Text(option);
  }
  if (context.IsSet("scopes")) alias.device.scopes = SplitScopes(context.Text("scopes"));
  return config;
}

cli::Outcome SetGlobals(cli::Context& context) {
  auto state = GetRunState(context);
  if (!state) return state.error();
  RunState& run = **state;
  run.json = context.Bool("json");
  run.config_dir = context.Text("config-dir");
  // Every load starts from the aliases the previous one left, so changes
  // made in memory stay unless the file holds an alias of the same name.
  run.current = GetConfig(context, std::move(run.current.aliases), *run.logger);
  return {};
}

}  // namespace kv::client
