/*
 * Splits an Authorization value at its first blank into scheme and credentials, then keeps a
 * bearer token as it stands or decodes basic credentials into user and password.
 */
#include "tests/fake/sim_credentials.h"

#include <algorithm>
#include <cstdint>

#include "sdk/core/ascii.h"

namespace kvtest {
namespace {

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // "=" ends up here too, so padding anywhere but in the last two places makes the text invalid.
  return -1;
}

// Standard alphabet with padding, as basic authorisation uses it.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    int digit = Base64Digit(text[i]);
    if (digit < 0) return std::nullopt;
    // Each digit adds six bits, and a byte is taken out once eight are waiting: "YTpi" has the
    // digits 24, 19, 41 and 34 and decodes to "a:b".
    bits = (bits << 6) | static_cast<uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::optional<Credentials> ParseAuthorization(std::string_view value) {
  size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view scheme = value.substr(0, blank);
  std::string_view rest = value.substr(blank + 1);
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  while (rest.ends_with(' ')) rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;

  if (sdk::EqualFoldAscii(scheme, "Bearer")) return BearerCredentials{std::string(rest)};
  if (!sdk::EqualFoldAscii(scheme, "Basic")) return std::nullopt;
  auto decoded = DecodeBase64(rest);
  if (!decoded) return std::nullopt;
  // The first colon separates, so a password may hold others: "a:b:c" is user "a" with password
  // "b:c".
  size_t colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return BasicCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace kvtest
