#include "src/client/config/configuration.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/core/json_writer.h"
#include "src/client/config/atomic_file.h"
#include "src/client/config/configuration_json_write.h"
#include "src/client/config/regular_file.h"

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
  auto compact = EncodeConfigurationCompact(*this, SecretMasking::kOff);
  if (!compact) return compact.error();
  // Indented by one blank per level as it is made, and held only within the
  // bound of the program's own files: a deeply nested stored option takes
  // many times its bytes once indented, and a text past the bound is
  // refused by its length, never made whole.
  std::string text;
  std::size_t size = 0;
  sdk::IndentJSON(*compact, " ", [&](std::string_view piece) {
    size += piece.size();
    if (size <= kMaxOwnFileSize) text.append(piece);
    return true;
  });
  if (size > kMaxOwnFileSize) return TooLargeToWrite(target, size);
  return WriteFileAtomically(target, text, FileMode::kKeepExisting);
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
