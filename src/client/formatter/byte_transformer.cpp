#include "src/client/formatter/byte_transformer.h"

#include <array>
#include <cstdio>

namespace kv::client::formatter {

std::string ByteTransformer(const Value& value) {
  static constexpr std::array<const char*, 9> kPrefixes = {"", "k", "M", "G", "T", "P", "E", "Z", "Y"};
  static constexpr std::array<double, 9> kPowers = {1, 1e3, 1e6, 1e9, 1e12, 1e15, 1e18, 1e21, 1e24};

  const double x = value.AsNumber().value_or(0);
  // Compared with exact powers rather than a logarithm, whose rounding puts
  // 1000^2 just below the second step.
  size_t e = 0;
  while (e + 1 < kPowers.size() && x >= kPowers[e + 1]) ++e;

  char text[64];
  std::snprintf(text, sizeof text, "%.2f %sB", x / kPowers[e], kPrefixes[e]);
  return text;
}

}  // namespace kv::client::formatter
