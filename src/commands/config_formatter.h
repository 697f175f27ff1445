// The result of config save: the configuration with its secrets masked.
#pragma once

#include <string>

#include "src/client/config/configuration.h"
#include "src/client/output/print.h"

namespace kv::commands {

class ConfigFormatter final : public client::TextFormatter {
 public:
  explicit ConfigFormatter(client::Configuration config) : config_(std::move(config)) {}

  // The file's JSON form with "password" and "access_token" masked, and the
  // passwords of the addresses (url and the device-flow endpoints).
  sdk::Expected<std::string> JSON() const override;
  // One block per alias: its name, then labelled lines (URL always;
  // user name and password when either is set; access token when set;
  // the device-flow settings when any is set).
  std::string String() const override;

 private:
  client::Configuration config_;
};

}  // namespace kv::commands
