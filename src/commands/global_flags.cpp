#include "src/commands/global_flags.h"

namespace kv::commands {

std::vector<cli::Option> ConnectionFlags() {
  using cli::BoolKind;
  using cli::TextKind;
  return {
      {.name = "alias",
       .usage = "alias in configuration file for authentication",
       .env_vars = {"KV_ALIAS"},
       .kind = TextKind{"default"}},
      {.name = "url", .usage = "URL of Rovoda", .env_vars = {"KV_URL"}},
      {.name = "access-token",
       .usage = "for API authentication (1st authentication method)",
       .env_vars = {"KV_ACCESS_TOKEN"}},
      {.name = "refresh-token",
       .usage = "for API authentication (1st authentication method, not saved in config)",
       .env_vars = {"KV_REFRESH_TOKEN"}},
      {.name = "authorization-endpoint", .usage = "for Device Authorization Flow (2nd authentication method)"},
      {.name = "token-endpoint", .usage = "for Device Authorization Flow (2nd authentication method)"},
      {.name = "client-id", .usage = "for Device Authorization Flow (2nd authentication method)"},
      {.name = "scopes", .usage = "for Device Authorization Flow (2nd authentication method)"},
      {.name = "persist-session",
       .usage = "persist Device Authorization session on disk for 1 hour",
       .kind = BoolKind{true}},
      {.name = "persist-session-renew", .usage = "if persist session is enabled, renew the token", .kind = BoolKind{}},
      {.name = "username", .usage = "for API authentication (3rd authentication method)", .env_vars = {"KV_USERNAME"}},
      {.name = "password", .usage = "for API authentication (3rd authentication method)", .env_vars = {"KV_PASSWORD"}},
      {.name = "anonymous", .usage = "no login", .kind = BoolKind{}},
  };
}

std::vector<cli::Option> GlobalFlags(const std::string& default_config_dir) {
  std::vector<cli::Option> flags{
      {.name = "json", .usage = "output as JSON", .kind = cli::BoolKind{}},
      {.name = "config",
       .usage = "path to configuration file",
       .default_text = "<config-dir>/config.json",
       .env_vars = {"KV_CONFIG"}},
      {.name = "config-dir",
       .aliases = {"C"},
       .usage = "path to configuration folder",
       .env_vars = {"KV_CONFIG_DIR"},
       .kind = cli::TextKind{default_config_dir}},
  };
  for (auto& flag : ConnectionFlags()) flags.push_back(std::move(flag));
  return flags;
}

}  // namespace kv::commands
