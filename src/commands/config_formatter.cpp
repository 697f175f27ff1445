#include "src/commands/config_formatter.h"

#include "sdk/core/url.h"

#include "src/client/config/configuration_json_write.h"
#include "src/client/output/shown_text.h"

namespace kv::commands {
namespace {

// "  Label:" padded so that every value starts in the 24th column. The
// value comes from the configuration file or the command line: its control
// characters are replaced and invisible format characters escaped.
std::string Line(const std::string& label, const std::string& value) {
  std::string head = "  " + label + ":";
  if (head.size() < 23) head.append(23 - head.size(), ' ');
  return head + client::ShownText(value) + "\n";
}

}  // namespace

sdk::Expected<std::string> ConfigFormatter::JSON() const {
  return client::EncodeConfigurationCompact(config_, client::SecretMasking::kOn);
}

std::string ConfigFormatter::String() const {
  std::string out;
  for (const auto& [name, alias] : config_.aliases) {
    out += client::ShownText(name) + ":\n";
    out += Line("URL", sdk::Redacted(alias.url));
    if (!alias.username.empty() || !alias.password.empty()) {
      out += Line("Username", alias.username);
      out += Line("Password", client::MaskedSecret(alias.password));
    }
    if (!alias.access_token.empty()) out += Line("AccessToken", client::MaskedSecret(alias.access_token));
    if (alias.IsDeviceFlow()) {
      std::string scopes;
      for (const auto& scope : alias.device.scopes.value_or(std::vector<std::string>{})) {
        scopes += (scopes.empty() ? "" : ",") + scope;
      }
      out += Line("DeviceAuthEndpoint", sdk::Redacted(alias.device.auth_endpoint));
      out += Line("DeviceTokenEndpoint", sdk::Redacted(alias.device.token_endpoint));
      out += Line("DeviceClientID", alias.device.client_id);
      out += Line("DeviceScopes", scopes);
    }
  }
  return out;
}

}  // namespace kv::commands
