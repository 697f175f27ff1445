// The JSON form of the configuration file, as read: keys are found exactly or
// without regard to letter case, unknown keys are skipped, a member of the
// wrong type is skipped (the others are still taken), null stands for an
// empty value. Each alias of the text replaces the one of the same name;
// aliases only in memory stay.
#pragma once

#include <string_view>

#include "sdk/core/error.h"
#include "src/client/config/configuration.h"

namespace kv::client {

// Reads `text` over `config` (its version and aliases; file_aliases becomes
// the names of the text's aliases). A text that is not JSON leaves `config`
// untouched; a member of the wrong type is skipped and the rest is taken.
// Either way the first problem is returned.
sdk::Status DecodeConfiguration(std::string_view text, Configuration& config);

}  // namespace kv::client
