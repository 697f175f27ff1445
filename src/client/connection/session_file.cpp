#include "src/client/connection/session_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/client/config/atomic_file.h"

namespace kv::client {

sdk::Expected<std::string> SessionFilePath(const std::string& config_dir,
                                           const DeviceFlowAliasConfiguration& settings) {
  auto name = settings.Hash();
  if (!name) return name;
  return config_dir + "/sessions/" + *name;
}

sdk::Status RemoveStoredSession(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings) {
  auto path = SessionFilePath(config_dir, settings);
  if (!path) return path.error();
  // A run killed while writing the session left its tokens in a temporary.
  RemoveLeftoverTemporaries(*path);
  if (unlink(path->c_str()) != 0 && errno != ENOENT) {
    return sdk::Error("remove " + *path + ": " + std::strerror(errno));
  }
  return std::nullopt;
}

}  // namespace kv::client
