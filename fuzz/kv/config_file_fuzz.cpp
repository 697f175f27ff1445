// The configuration file as kv reads it: whatever is read is written, and
// what is written must read back as the same version and aliases and be
// written again byte for byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::client;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Configuration read;
  (void)DecodeConfiguration(text, read);  // a problem still leaves what could be taken
  (void)EncodeConfiguration(read, SecretMasking::kOn);

  auto written = EncodeConfiguration(read, SecretMasking::kOff);
  if (!written) __builtin_trap();  // a configuration kv read must be one it can save
  Configuration again;
  if (DecodeConfiguration(*written, again)) __builtin_trap();
  if (again.version != read.version || again.aliases != AsWritten(read.aliases)) __builtin_trap();
  auto rewritten = EncodeConfiguration(again, SecretMasking::kOff);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}
