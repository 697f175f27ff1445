// The metadata options of a task read back as maps: task-md and trigger-md
// (values sent as JSON texts) and files-md.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/json_value.h"
#include "src/cli/context.h"

namespace kv::tasks {

// The items of a metadata list option as a map: each item "key=value" is cut
// at its first "=" (the value may be empty or hold more "="), an item
// without "=" is dropped, and a later key replaces an earlier one.
std::map<std::string, std::string> MetadataMap(const std::vector<std::string>& items);

// The metadata of the list option `option` (flag::kTaskMd,
// flag::kTriggerMd); absent unless the option is given on this run's command
// line. Stored default items, when any, come first (see default_options.h).
std::optional<std::map<std::string, sdk::JsonValue>> GetMetadata(const cli::Context& context,
                                                                  cli::Flag<std::vector<std::string>> option);

// The same for files-md (flag::kFilesMd), whose values are texts.
std::optional<std::map<std::string, std::string>> GetFilesMetadata(const cli::Context& context,
                                                                   cli::Flag<std::vector<std::string>> option);

}  // namespace kv::tasks
