// The configuration file as kv reads it: whatever is read is written, and
// what is written must read back as the same version and aliases and be
// written again byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/core/json_writer.h"
#include "src/client/config/configuration.h"
#include "src/client/config/configuration_json_read.h"
#include "src/client/config/configuration_json_write.h"

namespace {

// An empty scope list is written as none (the file keeps only lists with
// scopes), so it reads back as absent.
kv::client::AliasMap AsWritten(kv::client::AliasMap aliases) {
  for (auto& [name, alias] : aliases) {
    if (alias.device.scopes && alias.device.scopes->empty()) alias.device.scopes.reset();
  }
  return aliases;
}

// The text a save writes: the compact form indented as Configuration::SaveTo
// indents it.
sdk::Expected<std::string> Written(const kv::client::Configuration& config) {
  auto compact = kv::client::EncodeConfigurationCompact(config, kv::client::SecretMasking::kOff);
  if (!compact) return compact;
  std::string text;
  sdk::IndentJSON(*compact, " ", [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::client;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Configuration read;
  (void)DecodeConfiguration(text, read);  // a problem still leaves what could be taken
  (void)EncodeConfigurationCompact(read, SecretMasking::kOn);

  auto written = Written(read);
  if (!written) __builtin_trap();  // a configuration kv read must be one it can save
  Configuration again;
  if (DecodeConfiguration(*written, again)) __builtin_trap();
  if (again.version != read.version || again.aliases != AsWritten(read.aliases)) __builtin_trap();
  auto rewritten = Written(again);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}
