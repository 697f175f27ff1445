#include "src/client/config/configuration.h"

#include "src/client/config/atomic_file.h"
#include "src/client/config/configuration_json_write.h"
#include "src/client/config/follow_links.h"

namespace kv::client {

AliasConfiguration& Configuration::CurrentAlias() { return aliases[alias]; }

Configuration Configuration::ToSave() const {
  Configuration saved = *this;
  std::erase_if(saved.aliases,
                [&](const auto& entry) { return entry.first != alias && !file_aliases.contains(entry.first); });
  return saved;
}

sdk::Status Configuration::Save() const {
  if (load_problem) {
    return sdk::Error("not overwriting the configuration file " + path + ", which could not be read: " + *load_problem);
  }
  auto text = EncodeConfiguration(*this, SecretMasking::kOff);
  if (!text) return text.error();
  const std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto error = MakeFolders(path.substr(0, slash))) return error;
  }
  return WriteFileAtomically(path, *text, FileMode::kKeepExisting);
}

sdk::Expected<FileLock> Configuration::Lock(Clock& clock) const {
  // A folder that cannot be made holds no lock: Save then fails on it and
  // says why.
  const std::string folder = FolderOf(path);
  if (folder != "." && folder != "/") MakeFolders(folder);
  auto target = FollowLinks(path);
  if (!target) return sdk::Unexpected(std::move(target.error()));
  auto lock = FileLock::Take(*target + ".lock", clock, kSaveLockWait);
  if (!lock) return sdk::Unexpected("not saving " + path + ": " + lock.error().Text());
  lock->GiveToOwnerOf(*target);
  return lock;
}

Configuration DefaultConfiguration() {
  Configuration config;
  config.aliases["default"] = {};
  return config;
}

}  // namespace kv::client
