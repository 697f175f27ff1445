#include "src/client/config/set_globals.h"

#include "sdk/core/url.h"
#include "src/client/config/configuration_json_write.h"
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

namespace {

// How an option's value is quoted in a message.
enum class Shown {
  kAsIs,
  // Masked whole: no rule can tell a secret in a text.
  kSecret,
  // Masked as one address (sdk::Redacted): the masking of the written
  // message reads a text word by word, so a password holding a blank would
  // be shown from the blank on.
  kAddress,
};

std::string ValueText(const std::string& value, Shown shown) {
  switch (shown) {
    case Shown::kSecret:
      return MaskedSecret(value);
    case Shown::kAddress:
      return sdk::Redacted(value);
    case Shown::kAsIs:
      break;
  }
  return value;
}
std::string ValueText(bool value, Shown /*shown*/) { return value ? "true" : "false"; }

// An option as a level reads it: its value, and whether it is given on this
// run (on the command line or through its environment variable).
template <class T>
struct OptionReading {
  T value;
  bool given = false;
};

// The option `flag` as `context`'s level reads it, the way SelectedAlias
// reads the alias: written after the command's name, else written before it,
// else the level's own value (environment, then default). Written on both
// sides with different values: a usage error, whose message quotes both
// values as `shown` says.
template <class T>
std::expected<OptionReading<T>, cli::Failure> ReadOption(const cli::Context& context, cli::Flag<T> flag,
                                                         Shown shown = Shown::kAsIs) {
  OptionReading<T> own{context.Get(flag), context.IsSet(flag)};
  // The levels above answer for the options written before this command's
  // name; at a level without the option of its own both answers are the
  // same.
  const cli::Context* above = context.parent();
  if (above == nullptr || !above->OnCommandLine(flag)) return own;
  OptionReading<T> before{above->Get(flag), true};
  if (!context.OnCommandLine(flag)) return before;
  if (own.value != before.value) {
    const std::string command = context.path().substr(context.path().find(' ') + 1);
    return std::unexpected(cli::Failure::Usage(
        "--" + std::string(flag.name) + " is given twice with different values: \"" + ValueText(before.value, shown) +
        "\" before \"" + command + "\" and \"" + ValueText(own.value, shown) + "\" after it"));
  }
  return own;
}

// The path an option names. An empty one names none (glued to a file's
// name, an empty folder is the root folder): given on the command line, it
// is a usage error naming the option; an empty environment variable of the
// option counts as unset, so it never gets here.
std::expected<std::string, cli::Failure> PathOption(const cli::Context& context, cli::Flag<std::string> flag,
                                                    const char* shown_name, const char* what) {
  const std::string& value = context.Get(flag);
  if (value.empty()) {
    return std::unexpected(cli::Failure::Usage(std::string(shown_name) + " is empty: it must name " + what));
  }
  return value;
}

std::expected<std::string, cli::Failure> ConfigDir(const cli::Context& context) {
  return PathOption(context, flag::kConfigDir, "--config-dir (-C)", "a folder");
}

}  // namespace

std::expected<std::string, cli::Failure> SelectedAlias(const cli::Context& context) {
  auto alias = ReadOption(context, flag::kAlias);
  if (!alias) return std::unexpected(alias.error());
  return std::move(alias->value);
}

std::expected<Configuration, cli::Failure> GetConfig(const cli::Context& context, std::string alias_name,
                                                     AliasMap aliases, std::optional<FileIdentity> aliases_file,
                                                     Logger& logger, const SaveTarget* saved) {
  const bool file_given = context.IsSet(flag::kConfig);
  auto path = file_given ? PathOption(context, flag::kConfig, "--config", "a file") : ConfigDir(context);
  if (!path) return std::unexpected(path.error());
  if (!file_given) *path += "/config.json";
  Configuration config = LoadConfiguration(*path, std::move(aliases), aliases_file, logger, saved);
  config.alias = std::move(alias_name);

  AliasConfiguration& alias = config.CurrentAlias();
  const struct {
    cli::Flag<std::string> option;
    std::string* field;
    Shown shown = Shown::kAsIs;
  } texts[] = {
      {flag::kUrl, &alias.url, Shown::kAddress},
      {flag::kUsername, &alias.username},
      {flag::kPassword, &alias.password, Shown::kSecret},
      {flag::kAccessToken, &alias.access_token, Shown::kSecret},
      {flag::kRefreshToken, &alias.refresh_token, Shown::kSecret},
      {flag::kAuthorizationEndpoint, &alias.device.auth_endpoint, Shown::kAddress},
      {flag::kTokenEndpoint, &alias.device.token_endpoint, Shown::kAddress},
      {flag::kClientId, &alias.device.client_id},
  };
  for (const auto& [option, field, shown] : texts) {
    auto reading = ReadOption(context, option, shown);
    if (!reading) return std::unexpected(reading.error());
    if (reading->given) *field = std::move(reading->value);
  }
  auto scopes = ReadOption(context, flag::kScopes);
  if (!scopes) return std::unexpected(scopes.error());
  if (scopes->given) alias.device.scopes = SplitScopes(scopes->value);
  return config;
}

std::optional<cli::Failure> SetGlobals(cli::Context& context) {
  auto state = GetRunState(context);
  if (!state) return state.error();
  RunState& run = **state;
  auto alias = SelectedAlias(context);
  if (!alias) return alias.error();
  run.json = context.Get(flag::kJson);
  auto config_dir = ConfigDir(context);
  if (!config_dir) return config_dir.error();
  run.config_dir = std::move(*config_dir);
  const std::pair<cli::Flag<bool>, bool*> switches[] = {
      {flag::kAnonymous, &run.anonymous},
      {flag::kPersistSession, &run.persist_session},
      {flag::kPersistSessionRenew, &run.persist_session_renew},
  };
  for (const auto& [option, field] : switches) {
    auto reading = ReadOption(context, option);
    if (!reading) return reading.error();
    *field = reading->value;
  }
  // Every load starts from the aliases the previous one left, so changes
  // made in memory stay unless the file holds an alias of the same name (or
  // the path now leads to another file).
  auto config =
      GetConfig(context, std::move(*alias), std::move(run.current.aliases), run.current.file, run.seams->logger);
  if (!config) return config.error();
  run.current = std::move(*config);
  return {};
}

}  // namespace kv::client
