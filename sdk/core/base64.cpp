/*
 * Packs the input into 24-bit groups, first byte highest, and writes each group as four 6-bit
 * indices into the alphabet; empty input gives an empty string.
 */
#include "sdk/core/base64.h"

#include <cstddef>
#include <cstdint>

namespace sdk::internal {

std::string Base64Encode(std::string_view data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Whole groups of three bytes become four characters.
  for (; i + 3 <= data.size(); i += 3) {
    // The cast to unsigned char comes before the widening: where char is signed, a byte of 0x80 or
    // more would otherwise spread its sign bits over the rest of the group.
    const std::uint32_t group = std::uint32_t{static_cast<unsigned char>(data[i])} << 16 |
                                std::uint32_t{static_cast<unsigned char>(data[i + 1])} << 8 |
                                std::uint32_t{static_cast<unsigned char>(data[i + 2])};
    out += kAlphabet[group >> 18 & 0x3F];
    out += kAlphabet[group >> 12 & 0x3F];
    out += kAlphabet[group >> 6 & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  // One or two bytes left: pad the group with "=" to four characters.
  const std::size_t rest = data.size() - i;
  if (rest == 0) return out;
  std::uint32_t group = std::uint32_t{static_cast<unsigned char>(data[i])} << 16;
  if (rest == 2) group |= std::uint32_t{static_cast<unsigned char>(data[i + 1])} << 8;
  // The missing bytes count as zero bits: a lone "M" (0x4D) gives the indices 19 and 16, hence
  // "TQ==".
  out += kAlphabet[group >> 18 & 0x3F];
  out += kAlphabet[group >> 12 & 0x3F];
  out += rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=';
  out += '=';
  return out;
}

}  // namespace sdk::internal
