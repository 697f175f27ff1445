#include "src/commands/global_flags.h"

namespace kv::commands {

namespace flag = client::flag;

std::vector<cli::Option> ConnectionFlags() {
  using cli::BoolKind;
  using cli::TextKind;
  return {
      {.name = std::string(flag::kAlias),
       .usage = "alias in configuration file for authentication",
       .env_vars = {"KV_ALIAS"},
       .kind = TextKind{"default"}},
      {.name = std::string(flag::kUrl), .usage = "URL of Rovoda", .env_vars = {"KV_URL"}},
      {.name = std::string(flag::kAccessToken),
       .usage = "for API authentication (1st authentication method)",
       .env_vars = {"KV_ACCESS_TOKEN"}},
      {.name = std::string(flag::kRefreshToken),
       .usage = "for API authentication (1st authentication method, not saved in config)",
       .env_vars = {"KV_REFRESH_TOKEN"}},
      {.name = std::string(flag::kAuthorizationEndpoint), .usage = "for Device Authorization Flow (2nd authentication method)"},
      {.name = std::string(flag::kTokenEndpoint), .usage = "for Device Authorization Flow (2nd authentication method)"},
      {.name = std::string(flag::kClientId), .usage = "for Device Authorization Flow (2nd authentication method)"},
      {.name = std::string(flag::kScopes), .usage = "for Device Authorization Flow (2nd authentication method)"},
      {.name = std::string(flag::kPersistSession),
       .usage = "persist Device Authorization session on disk for 1 hour",
       .kind = BoolKind{true}},
      {.name = std::string(flag::kPersistSessionRenew), .usage = "if persist session is enabled, renew the token", .kind = BoolKind{}},
      {.name = std::string(flag::kUsername), .usage = "for API authentication (3rd authentication method)", .env_vars = {"KV_USERNAME"}},
      {.name = std::string(flag::kPassword), .usage = "for API authentication (3rd authentication method)", .env_vars = {"KV_PASSWORD"}},
      {.name = std::string(flag::kAnonymous), .usage = "no login", .kind = BoolKind{}},
  };
}

std::vector<cli::Option> GlobalFlags(const std::string& default_config_dir) {
  std::vector<cli::Option> flags{
      {.name = std::string(flag::kJson), .usage = "output as JSON", .kind = cli::BoolKind{}},
      {.name = std::string(flag::kConfig),
       .usage = "path to configuration file",
       .default_text = "<config-dir>/config.json",
       .env_vars = {"KV_CONFIG"}},
      {.name = std::string(flag::kConfigDir),
       .aliases = {"C"},
       .usage = "path to configuration folder",
       .env_vars = {"KV_CONFIG_DIR"},
       .kind = cli::TextKind{default_config_dir}},
  };
  for (auto& flag : ConnectionFlags()) flags.push_back(std::move(flag));
  return flags;
}

}  // namespace kv::commands
