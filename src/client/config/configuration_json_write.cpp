/*
 * Turns a configuration into JSON text, with its real values or with secrets masked for display.
 * EncodeConfigurationCompact drives one JsonWriter through the top-level object and hands the same
 * writer to WriteAlias for each alias, so the order of the calls is the order of the keys. An
 * error in one alias ends the encoding, and no partial text is returned.
 */
#include "src/client/config/configuration_json_write.h"

#include "sdk/core/json_writer.h"
#include "sdk/core/url.h"

namespace kv::client {
namespace {

void WriteIfSet(sdk::JsonWriter& w, const char* key, const std::string& value) {
  if (value.empty()) return;
  w.Key(key);
  w.String(value);
}

// Fails when a stored default-options text is not JSON.
sdk::Status WriteAlias(sdk::JsonWriter& w, const AliasConfiguration& alias, SecretMasking masking) {
  // An empty secret stays empty even when masked, so WriteIfSet still leaves its key out and the
  // output does not suggest a password that is not set.
  auto secret = [&](const std::string& value) -> std::string {
    return masking == SecretMasking::kOn && !value.empty() ? kMaskedSecret : value;
  };
  // Every address shown has its user information's password masked.
  auto address = [&](const std::string& value) -> std::string {
    return masking == SecretMasking::kOn ? sdk::Redacted(value) : value;
  };
  w.BeginObject();
  WriteIfSet(w, "device_authorization_endpoint", address(alias.device.auth_endpoint));
  WriteIfSet(w, "device_token_endpoint", address(alias.device.token_endpoint));
  WriteIfSet(w, "device_client_id", alias.device.client_id);
  // An absent list and an empty one both write no key, so the text does not tell them apart.
  if (alias.device.scopes && !alias.device.scopes->empty()) {
    w.Key("device_scopes");
    w.BeginArray();
    for (const auto& scope : *alias.device.scopes) w.String(scope);
    w.EndArray();
  }
  w.Key("url");
  w.String(address(alias.url));
  WriteIfSet(w, "username", alias.username);
  WriteIfSet(w, "password", secret(alias.password));
  WriteIfSet(w, "access_token", secret(alias.access_token));
  if (!alias.default_flags.empty()) {
    w.Key("default_flags");
    w.BeginObject();
    for (const auto& [command, value] : alias.default_flags) {
      w.Key(command);
      w.Raw(value);  // as it was read, compacted
      // Checked after each value so that the error can name the command whose text was refused;
      // the check at the end of the encoding could not.
      if (!w.Ok()) return sdk::Error("default options of " + command + ": " + w.Error()->Text());
    }
    w.EndObject();
  }
  w.EndObject();
  return std::nullopt;
}

}  // namespace

sdk::Expected<std::string> EncodeConfigurationCompact(const Configuration& config, SecretMasking masking) {
  sdk::JsonWriter w;
  w.BeginObject();
  w.Key("version");
  w.Int(config.version);
  if (!config.aliases.empty()) {
    w.Key("aliases");
    w.BeginObject();
    for (const auto& [name, alias] : config.aliases) {
      w.Key(name);
      if (auto error = WriteAlias(w, alias, masking)) return sdk::Unexpected(*error);
    }
    w.EndObject();
  }
  w.EndObject();
  if (!w.Ok()) return sdk::Unexpected(*w.Error());
  return w.Take();
}

}  // namespace kv::client
