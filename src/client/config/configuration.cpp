#include "src/client/config/configuration.h"

#include "src/client/config/atomic_file.h"
#include "src/client/config/configuration_json_write.h"

namespace kv::client {

AliasConfiguration& Configuration::CurrentAlias() { return aliases[alias]; }

Configuration Configuration::ToSave() const {
  Configuration saved = *this;
  std::erase_if(saved.aliases,
                [&](const auto& entry) { return entry.first != alias && !file_aliases.contains(entry.first); });
  return saved;
}

namespace {

sdk::Error LoadProblem(const Configuration& config) {
  return sdk::Error("not overwriting the configuration file " + config.path +
                    ", which could not be read: " + *config.load_problem);
}

}  // namespace

sdk::Status Configuration::Save() const {
  auto target = OpenToSave();
  if (!target) return target.error();
  return SaveTo(*target);
}

sdk::Expected<SaveTarget> Configuration::OpenToSave() const {
  if (load_problem) return sdk::Unexpected(LoadProblem(*this));
  auto target = SaveTarget::Open(path, SaveTarget::MissingFolders::kMake);
  if (!target) return sdk::Unexpected(std::move(target.error().message));
  return std::move(*target);
}

sdk::Status Configuration::SaveTo(const SaveTarget& target) const {
  if (load_problem) return LoadProblem(*this);
  auto text = EncodeConfiguration(*this, SecretMasking::kOff);
  if (!text) return text.error();
  return WriteFileAtomically(target, *text, FileMode::kKeepExisting);
}

sdk::Expected<FileLock> Configuration::Lock(const SaveTarget& target, Clock& clock, Logger& logger) const {
  return FileLock::TakeForChange(target, clock, logger, "Saving without the lock of the file", "not saving " + path);
}

Configuration DefaultConfiguration() {
  Configuration config;
  config.aliases["default"] = {};
  return config;
}

}  // namespace kv::client
