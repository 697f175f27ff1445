// A stored device-flow session as kv reads it: a session read is written,
// and what is written must read back as the same session and be written
// again byte for byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/client/connection/session_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::client;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = DecodeStoredSession(text);
  if (!read) return 0;
  auto written = EncodeStoredSession(*read);
  if (!written) __builtin_trap();  // a session kv read must be one it can store
  auto again = DecodeStoredSession(*written);
  if (!again || !(*again == *read)) __builtin_trap();
  auto rewritten = EncodeStoredSession(*again);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}
