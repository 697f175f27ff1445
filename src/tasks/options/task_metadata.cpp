/*
 * Cuts metadata items into keys and values, as JSON values or as plain texts. Item order matters:
 * stored defaults stand in front, so the same key on the command line replaces them.
 */
#include "src/tasks/options/task_metadata.h"

namespace kv::tasks {

std::map<std::string, std::string> MetadataMap(const std::vector<std::string>& items) {
  std::map<std::string, std::string> map;
  for (const auto& item : items) {
    size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    // "a=b=c" gives the key "a" with the value "b=c", and "=x" is kept under an empty key.
    map.insert_or_assign(item.substr(0, equals), item.substr(equals + 1));
  }
  return map;
}

std::optional<std::map<std::string, sdk::JsonValue>> GetMetadata(const cli::Context& context,
                                                                  cli::Flag<std::vector<std::string>> option) {
  if (!context.IsSet(option)) return std::nullopt;
  std::map<std::string, sdk::JsonValue> metadata;
  // The map is a temporary of this loop, so its values can be moved out; its keys are const and
  // are copied.
  for (auto& [key, value] : MetadataMap(context.Get(option))) metadata.emplace(key, std::move(value));
  return metadata;
}

std::optional<std::map<std::string, std::string>> GetFilesMetadata(const cli::Context& context,
                                                                   cli::Flag<std::vector<std::string>> option) {
  if (!context.IsSet(option)) return std::nullopt;
  return MetadataMap(context.Get(option));
}

}  // namespace kv::tasks
