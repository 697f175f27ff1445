#include "src/client/connection/session_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

sdk::Status CheckSessionFileKind(const SaveTarget& target, std::string_view verb) {
  struct stat info {};
  if (fstatat(target.folder(), target.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return sdk::Error("stat " + target.path() + ": " + std::strerror(errno));
  }
  if (S_ISREG(info.st_mode)) return std::nullopt;
  return sdk::Error(std::string(verb) + " " + target.path() + ": " +
                    (S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file"));
}

sdk::Status RemoveStoredSession(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings) {
  auto path = SessionFilePath(config_dir, settings);
  if (!path) return path.error();
  // The file the login wrote: through the user's own links, never another
  // user's. No folder, no session.
  auto target = SaveTarget::Open(*path);
  if (!target) {
    if (target.error().missing()) return std::nullopt;
    return sdk::Error(std::move(target.error().message));
  }
  if (auto error = CheckSessionFileKind(*target, "remove")) return error;
  // A run killed while writing the session left its tokens in a temporary.
  RemoveLeftoverTemporaries(*target);
  if (unlinkat(target->folder(), target->name().c_str(), 0) != 0 && errno != ENOENT) {
    return sdk::Error("remove " + target->path() + ": " + std::strerror(errno));
  }
  return std::nullopt;
}

}  // namespace kv::client
