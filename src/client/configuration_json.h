// The JSON form of the configuration file.
//
// Written: indented by one blank per level, "version" then "aliases" (left out
// when there are none), alias names and default-option command names in byte
// order, each alias's keys in a fixed order with empty values left out (but
// "url" always written), < > & escaped, no line break at the end.
//
// Read: keys are found exactly or without regard to letter case, unknown keys
// are skipped, a member of the wrong type is skipped (the others are still
// taken), null stands for an empty value. Each alias of the text replaces the
// one of the same name; aliases only in memory stay.
#pragma once

#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "src/client/configuration.h"

namespace kv::client {

// kOn shows non-empty passwords and access tokens as "********" (for
// printing; the file keeps the values).
enum class SecretMasking { kOff, kOn };

inline constexpr const char* kMaskedSecret = "********";

// A secret as shown: the mask when it is set, else empty.
inline std::string MaskedSecret(const std::string& secret) { return secret.empty() ? "" : kMaskedSecret; }

sdk::Expected<std::string> EncodeConfiguration(const Configuration& config, SecretMasking masking);

// Reads `text` over `config` (its version and aliases). A text that is not
// JSON leaves `config` untouched; a member of the wrong type is skipped and
// the rest is taken. Either way the first problem is returned.
sdk::Status DecodeConfiguration(std::string_view text, Configuration& config);

}  // namespace kv::client
