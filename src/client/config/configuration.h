// The configuration of kv's server aliases: the contents of the configuration
// file, and the current configuration of one run.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "sdk/core/error.h"
#include "src/client/config/alias_configuration.h"
#include "src/client/config/file_lock.h"
#include "src/client/config/regular_file.h"
#include "src/client/config/save_target.h"
#include "src/utils/clock.h"
#include "src/utils/logger.h"

namespace kv::client {

// Alias name -> alias, in byte order of the names.
using AliasMap = std::map<std::string, AliasConfiguration>;

struct Configuration {
  // The file it was read from and is written to.
  std::string path = {};
  // The name of the selected alias.
  std::string alias = {};
  std::int64_t version = 1;
  AliasMap aliases = {};
  // Why the file at `path` could not be read or parsed whole on the last
  // load. Saving then would silently drop what could not be read, so Save
  // refuses.
  std::optional<std::string> load_problem = {};
  // The names of the aliases the file held on the last load.
  std::set<std::string> file_aliases = {};
  // The file the last load read `aliases` from; none when no file was there
  // (the aliases were read from no file).
  std::optional<FileIdentity> file = {};

  // The selected alias; an empty one is added under its name when missing.
  AliasConfiguration& CurrentAlias();

  // What config save writes: this configuration with the aliases the file
  // held and the selected alias only. An alias that a load merely created
  // in memory (the default one, or the one an earlier load of this run
  // selected) is no alias anybody asked to save.
  Configuration ToSave() const;

  // Writes the whole configuration to `path` (never the refresh tokens): the
  // folder is created (0700) when missing, the text goes to a temporary file
  // beside the target that then replaces it: 0600 for a new file, the mode
  // and group of an existing one, which the user must be allowed to write.
  // OpenToSave, then SaveTo.
  sdk::Status Save() const;

  // The file a save replaces: `path` walked once (see SaveTarget::Open),
  // its missing folders made on the way (0700), so that the first saves
  // into it take turns too. Refused when the file could not be read on the
  // last load, as Save refuses.
  sdk::Expected<SaveTarget> OpenToSave() const;

  // Save, into the file `target` that OpenToSave found.
  sdk::Status SaveTo(const SaveTarget& target) const;

  // Takes the lock of the file `target` (see FileLock), for a run that reads
  // the file again, changes it and saves it, so that every path to one file
  // takes one lock (see FileLock::TakeForChange). Waits up to kSaveLockWait
  // on `clock`, then fails naming the file and its lock. A lock file that is
  // there but may not be used (one that is no regular file, another user's,
  // one with other links) leaves the save unguarded, and `logger` warns of
  // it.
  sdk::Expected<FileLock> Lock(const SaveTarget& target, Clock& clock, Logger& logger) const;
};

// Version 1 with one empty alias "default".
Configuration DefaultConfiguration();

}  // namespace kv::client
