// One server alias of the configuration file: its address, credentials,
// device-flow settings and stored default options per command.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/error.h"

namespace kv::client {

// The device-flow settings of an alias. Their four values alone name the
// alias's stored session file.
struct DeviceFlowAliasConfiguration {
  std::string auth_endpoint = {};
  std::string token_endpoint = {};
  std::string client_id = {};
  // Absent and empty differ: they name different session files.
  std::optional<std::vector<std::string>> scopes = {};

  // Any of the four settings is set (a scope list counts with one element).
  bool IsSet() const;
  // The text the session file name is made from: the record's name, then each
  // field name with its value, texts quoted and escaped so that two different
  // settings never give the same text.
  std::string CanonicalText() const;
  // The session file name: the MD5 digest of CanonicalText() as 32 lower-case
  // hexadecimal digits.
  sdk::Expected<std::string> Hash() const;

  bool operator==(const DeviceFlowAliasConfiguration&) const = default;
};

// Stored default options of commands ("copy", "move"): each value is a JSON
// text (compact), kept as it was read and written back as such.
using DefaultFlagsPerCommand = std::map<std::string, std::string>;

struct AliasConfiguration {
  DeviceFlowAliasConfiguration device = {};
  std::string url = {};
  std::string username = {};
  std::string password = {};
  std::string access_token = {};
  // For this run only: never read from the file nor written to it.
  std::string refresh_token = {};
  DefaultFlagsPerCommand default_flags = {};

  bool IsDeviceFlow() const { return device.IsSet(); }

  bool operator==(const AliasConfiguration&) const = default;
};

}  // namespace kv::client
