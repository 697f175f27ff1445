// Finding and loading the configuration file.
#pragma once

#include <optional>
#include <string>

#include "src/cli/option_set.h"
#include "src/client/config/configuration.h"
#include "src/client/config/save_target.h"
#include "src/utils/logger.h"

namespace kv::client {

// The default configuration folder: ".kv" in the user's configuration
// directory ($XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config), or ".kv" in the working directory when there is none.
std::string GetKVPath(const cli::EnvLookup& env);

// Reads the file at `path` over version 1 and the aliases `aliases` (those of
// the file replace the ones of the same name). Never fails: a missing file is
// no file; a file that cannot be read logs the warning "Can't load
// configuration file", one that is not JSON (nothing taken) or has members of
// the wrong type (skipped) logs "Can't parse configuration file". After such
// a warning the result's load_problem is set. Given `saved`, the file that
// a save is about to replace, that file is read (in its open folder) and
// not whatever `path` leads to now.
// `aliases_file` is the file `aliases` were read from (none: no file). When
// the read finds another file there, or none, `aliases` are dropped: what
// was read from one file never goes into another (a link re-pointed between
// two loads of one run).
Configuration LoadConfiguration(const std::string& path, AliasMap aliases, std::optional<FileIdentity> aliases_file,
                                Logger& logger, const SaveTarget* saved = nullptr);

}  // namespace kv::client
