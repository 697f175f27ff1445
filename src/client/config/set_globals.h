// The before-hook that loads the configuration file and applies the
// connection options given on this run to the selected alias.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/config/configuration.h"
#include "src/client/config/save_target.h"
#include "src/utils/logger.h"

namespace kv::client {

// The alias the option alias names for this level. A command that defines
// the option itself (config save, config review) takes its own value when
// it is written after the command's name, else the one written before the
// command's name, else its own (KV_ALIAS, else "default"): an alias the user
// named is never passed over for another. Both written with different
// values: a usage error. Every connection option is read this way.
std::expected<std::string, cli::Failure> SelectedAlias(const cli::Context& context);

// Loads the configuration file (option config, else config.json in the
// option config-dir's folder) over `aliases`, selects `alias_name` (adding an
// empty one when missing), and overwrites its fields with the options url,
// username, password, access-token, refresh-token, authorization-endpoint,
// token-endpoint, client-id and scopes that are given on this run (command
// line or environment, an empty value included). The scopes are split at
// "+", "," and blanks. Options are looked up at the nearest level of
// `context` that defines them; at a command that defines them again, one
// written before the command's name counts unless the command's own is
// written too (as for SelectedAlias). Fails only on an option written on both
// sides with different values, or on an empty config or config-dir on the
// command line (usage errors). Given `saved`, the file a
// save is about to replace, that file is read. `aliases` were read from
// `aliases_file`, and are dropped when the file read is another (see
// LoadConfiguration).
std::expected<Configuration, cli::Failure> GetConfig(const cli::Context& context, std::string alias_name,
                                                     AliasMap aliases, std::optional<FileIdentity> aliases_file,
                                                     Logger& logger, const SaveTarget* saved = nullptr);

// Runs GetConfig with the SelectedAlias and keeps the result, and the options
// json, config-dir, anonymous, persist-session and persist-session-renew
// (read as GetConfig reads the connection options), in the run's state.
// Fails only on an option written before and after the command's name with
// different values or an empty config or config-dir on the command line
// (usage errors), or when the run has no state.
std::optional<cli::Failure> SetGlobals(cli::Context& context);

// The pieces of a scope list text: split at "+", "," and blanks, empty
// pieces dropped.
std::vector<std::string> SplitScopes(std::string_view text);

}  // namespace kv::client
