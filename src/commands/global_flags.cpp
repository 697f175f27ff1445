/*
 * Declares the application's options with their environment variables and defaults. GlobalFlags
 * puts the output and configuration-file options first and appends ConnectionFlags, which a
 * command can also take by itself. ConfigSave depends on that double place: it looks for url in
 * its own context and then on its parent's command line.
 */
#include "src/commands/global_flags.h"

namespace kv::commands {

namespace flag = client::flag;

// A default value is the second argument of Define, given here for alias and persist-session only,
// so persisting is on unless it is turned off. The device-flow, persist and anonymous options name
// no environment variable.
std::vector<cli::Option> ConnectionFlags() {
  return {
      flag::kAlias.Define({.usage = "alias in configuration file for authentication", .env_vars = {"KV_ALIAS"}},
                          "default"),
      flag::kUrl.Define({.usage = "URL of Rovoda", .env_vars = {"KV_URL"}}),
      flag::kAccessToken.Define(
          {.usage = "for API authentication (1st authentication method)", .env_vars = {"KV_ACCESS_TOKEN"}}),
      flag::kRefreshToken.Define({.usage = "for API authentication (1st authentication method, not saved in config)",
                                  .env_vars = {"KV_REFRESH_TOKEN"}}),
      flag::kAuthorizationEndpoint.Define({.usage = "for Device Authorization Flow (2nd authentication method)"}),
      flag::kTokenEndpoint.Define({.usage = "for Device Authorization Flow (2nd authentication method)"}),
      flag::kClientId.Define({.usage = "for Device Authorization Flow (2nd authentication method)"}),
      flag::kScopes.Define({.usage = "for Device Authorization Flow (2nd authentication method)"}),
      flag::kPersistSession.Define({.usage = "persist Device Authorization session on disk for 1 hour"}, true),
      flag::kPersistSessionRenew.Define({.usage = "if persist session is enabled, renew the token"}),
      flag::kUsername.Define(
          {.usage = "for API authentication (3rd authentication method)", .env_vars = {"KV_USERNAME"}}),
      flag::kPassword.Define(
          {.usage = "for API authentication (3rd authentication method)", .env_vars = {"KV_PASSWORD"}}),
      flag::kAnonymous.Define({.usage = "no login"}),
  };
}

// config has a default_text and no default value, since its path hangs on config-dir, which the
// same command line may change. Both set empty_env_is_unset, so with an empty KV_CONFIG_DIR the
// folder stays default_config_dir.
std::vector<cli::Option> GlobalFlags(const std::string& default_config_dir) {
  std::vector<cli::Option> flags{
      flag::kJson.Define({.usage = "output as JSON"}),
      flag::kConfig.Define({.usage = "path to configuration file",
                            .default_text = "<config-dir>/config.json",
                            .env_vars = {"KV_CONFIG"},
                            .empty_env_is_unset = true}),
      flag::kConfigDir.Define({.aliases = {"C"},
                               .usage = "path to configuration folder",
                               .env_vars = {"KV_CONFIG_DIR"},
                               .empty_env_is_unset = true},
                              default_config_dir),
  };
  for (auto& flag : ConnectionFlags()) flags.push_back(std::move(flag));
  return flags;
}

}  // namespace kv::commands
