/*
 * Works out the default configuration folder and builds a configuration by laying a file's content
 * over aliases already in memory. LoadConfiguration reads the text, settles which file it came
 * from, and only then decodes it; a failure on the way is kept in load_problem beside what could
 * be taken.
 */
#include "src/client/config/configuration_load.h"

#include "src/client/config/configuration_json_read.h"
#include "src/client/config/regular_file.h"

namespace kv::client {
std::string GetKVPath(const cli::EnvLookup& env) {
  auto lookup = [&](const char* name) { return env ? env(name).value_or("") : std::string(); };
  std::string base = lookup("XDG_CONFIG_HOME");
  // A relative value counts as unset: with XDG_CONFIG_HOME=conf and HOME=/home/u the result is
  // /home/u/.config/.kv.
  if (base.empty() || base.front() != '/') {
    const std::string home = lookup("HOME");
    base = home.empty() ? "" : home + "/.config";
  }
  return base.empty() ? ".kv" : base + "/.kv";
}

Configuration LoadConfiguration(const std::string& path, AliasMap aliases, std::optional<FileIdentity> aliases_file,
                                Logger& logger, const SaveTarget* saved) {
  Configuration config;
  config.path = path;
  config.aliases = std::move(aliases);
  config.file = aliases_file;

  FileIdentity found;
  auto text = saved != nullptr ? ReadRegularFileAt(saved->folder(), saved->name(), saved->path(), &found)
                               : ReadRegularFile(path, &found);
  if (!text) {
    config.load_problem = text.error().Text();
    logger.Warning("Can't load configuration file", {{"error", *config.load_problem}});
    return config;
  }
  config.file = *text ? std::optional(found) : std::nullopt;
  // Must come before decoding, which merges into config.aliases: clearing later would also lose
  // what the new file holds.
  if (aliases_file && config.file != aliases_file) config.aliases.clear();
  if (!*text) return config;
  if (auto problem = DecodeConfiguration(**text, config)) {
    config.load_problem = problem->Text();
    logger.Warning("Can't parse configuration file", {{"error", problem->Text()}});
  }
  return config;
}

}  // namespace kv::client
