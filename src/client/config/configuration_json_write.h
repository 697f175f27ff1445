// The JSON form of the configuration file. As written: indented by one blank
// per level, "version" then "aliases" (left out when there are none), alias
// names and default-option command names in byte order, each alias's keys in
// a fixed order with empty values left out (but "url" always written), < > &
// escaped, no line break at the end.
#pragma once

#include <string>

#include "sdk/core/error.h"
#include "src/client/config/configuration.h"

namespace kv::client {

// kOn shows non-empty passwords and access tokens as "********" (for
// printing; the file keeps the values).
enum class SecretMasking { kOff, kOn };

inline constexpr const char* kMaskedSecret = "********";

// A secret as shown: the mask when it is set, else empty.
inline std::string MaskedSecret(const std::string& secret) { return secret.empty() ? "" : kMaskedSecret; }

// The configuration's JSON without the indentation: a save indents it as it
// writes it (see Configuration::SaveTo), printing shows it as every JSON
// output.
sdk::Expected<std::string> EncodeConfigurationCompact(const Configuration& config, SecretMasking masking);

}  // namespace kv::client
