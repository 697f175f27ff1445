/*
 * Finds the configuration folder and loads the configuration file over the aliases already in
 * memory. The file is read whole, then decoded into the result; a problem at either step is logged
 * and kept in load_problem, and the caller still gets a configuration.
 */
#include "src/client/configuration_load.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "src/client/configuration_json.h"

namespace kv::client {
namespace {

// The whole file; nullopt with `error` 0 when it does not exist.
std::optional<std::string> ReadWholeFile(const std::string& path, int& error) {
  error = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? 0 : errno;
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  while (true) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Taken before close, which may change errno.
      error = errno;
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

}  // namespace

// A relative XDG_CONFIG_HOME is ignored: with "conf" there and HOME=/home/u, the result is
// /home/u/.config/.kv. Without HOME too, it is .kv in the working folder.
std::string GetKVPath(const cli::EnvLookup& env) {
  auto lookup = [&](const char* name) { return env ? env(name).value_or("") : std::string(); };
  std::string base = lookup("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    const std::string home = lookup("HOME");
    base = home.empty() ? "" : home + "/.config";
  }
  return base.empty() ? ".kv" : base + "/.kv";
}

Configuration LoadConfiguration(const std::string& path, AliasMap aliases, Logger& logger) {
  Configuration config;
  config.path = path;
  // Set before decoding, so the file's aliases replace those of the same name.
  config.aliases = std::move(aliases);

  int error = 0;
  std::optional<std::string> text = ReadWholeFile(path, error);
  if (!text) {
    // A missing file is no problem: the given aliases are returned, without a warning.
    if (error != 0) {
      config.load_problem = "read " + path + ": " + std::strerror(error);
      logger.Warning("Can't load configuration file", {{"error", *config.load_problem}});
    }
    return config;
  }
  if (auto problem = DecodeConfiguration(*text, config)) {
    config.load_problem = problem->Text();
    logger.Warning("Can't parse configuration file", {{"error", problem->Text()}});
  }
  return config;
}

}  // namespace kv::client
