#include "src/client/config/set_globals.h"

#include "src/client/config/configuration_load.h"
#include "src/client/config/global_option_names.h"
#include "src/client/run_state.h"

namespace kv::client {

std::vector<std::string> SplitScopes(std::string_view text) {
  std::vector<std::string> scopes;
  std::string piece;
  for (char c : text) {
    if (c == '+' || c == ',' || c == ' ' || c == '\t') {
      if (!piece.empty()) scopes.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) scopes.push_back(std::move(piece));
  return scopes;
}

std::expected<std::string, cli::Failure> SelectedAlias(const cli::Context& context) {
  const std::string& own = context.Get(flag::kAlias);
  // The levels above answer for the options written before this command's
  // name; at a level without an alias option of its own both answers are
  // the same.
  const cli::Context* above = context.parent();
  if (above == nullptr || !above->OnCommandLine(flag::kAlias)) return own;
  const std::string& before = above->Get(flag::kAlias);
  if (!context.OnCommandLine(flag::kAlias)) return before;
  if (own != before) {
    const std::string command = context.path().substr(context.path().find(' ') + 1);
    return std::unexpected(cli::Failure::Usage("--alias is given twice with different values: \"" + before +
                                               "\" before \"" + command + "\" and \"" + own + "\" after it"));
  }
  return own;
}

Configuration GetConfig(const cli::Context& context, std::string alias_name, AliasMap aliases, Logger& logger) {
  const std::string path =
      context.IsSet(flag::kConfig) ? context.Get(flag::kConfig) : context.Get(flag::kConfigDir) + "/config.json";
  Configuration config = LoadConfiguration(path, std::move(aliases), logger);
  config.alias = std::move(alias_name);

  AliasConfiguration& alias = config.CurrentAlias();
  const std::pair<cli::Flag<std::string>, std::string*> texts[] = {
      {flag::kUrl, &alias.url},
      {flag::kUsername, &alias.username},
      {flag::kPassword, &alias.password},
      {flag::kAccessToken, &alias.access_token},
      {flag::kRefreshToken, &alias.refresh_token},
      {flag::kAuthorizationEndpoint, &alias.device.auth_endpoint},
      {flag::kTokenEndpoint, &alias.device.token_endpoint},
      {flag::kClientId, &alias.device.client_id},
  };
  for (const auto& [option, field] : texts) {
    if (context.IsSet(option)) *field = context.Get(option);
  }
  if (context.IsSet(flag::kScopes)) alias.device.scopes = SplitScopes(context.Get(flag::kScopes));
  return config;
}

std::optional<cli::Failure> SetGlobals(cli::Context& context) {
  auto state = GetRunState(context);
  if (!state) return state.error();
  RunState& run = **state;
  auto alias = SelectedAlias(context);
  if (!alias) return alias.error();
  run.json = context.Get(flag::kJson);
  run.config_dir = context.Get(flag::kConfigDir);
  run.anonymous = context.Get(flag::kAnonymous);
  run.persist_session = context.Get(flag::kPersistSession);
  run.persist_session_renew = context.Get(flag::kPersistSessionRenew);
  // Every load starts from the aliases the previous one left, so changes
  // made in memory stay unless the file holds an alias of the same name.
  run.current = GetConfig(context, std::move(*alias), std::move(run.current.aliases), run.seams->logger);
  return {};
}

}  // namespace kv::client
