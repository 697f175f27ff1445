/*
 * Turns an alias's device-flow settings into the name of its session file. The settings are
 * written as one canonical text, whose MD5 digest in hexadecimal is the name. Any change to that
 * text's wording, field order or escaping changes the names, so sessions stored before would no
 * longer be found.
 */
#include "src/client/config/alias_configuration.h"

#include <openssl/evp.h>

#include <cstdio>
#include <utility>

#include "sdk/core/tls_library.h"

namespace kv::client {
namespace {

// A text between double quotes; quotes, backslashes and control characters
// are escaped, so the quoted text can be read back unambiguously.
void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  // Unsigned, so bytes from 0x80 up don't compare as negative and UTF-8 text passes unescaped.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // Room for a backslash, x, two digits and the closing null: a newline becomes \x0a.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

}  // namespace

bool DeviceFlowAliasConfiguration::IsSet() const {
  return !auth_endpoint.empty() || !token_endpoint.empty() || !client_id.empty() || (scopes && !scopes->empty());
}

std::string DeviceFlowAliasConfiguration::CanonicalText() const {
  std::string out = "DeviceFlowAliasConfiguration{AuthEndpoint:";
  AppendQuoted(out, auth_endpoint);
  out += ", TokenEndpoint:";
  AppendQuoted(out, token_endpoint);
  out += ", ClientID:";
  AppendQuoted(out, client_id);
  out += ", Scopes:";
  // An absent list gives []string(nil) and an empty one []string{}, which keeps their digests
  // apart.
  if (!scopes) {
    out += "[]string(nil)";
  } else {
    out += "[]string{";
    for (size_t i = 0; i < scopes->size(); ++i) {
      if (i > 0) out += ", ";
      AppendQuoted(out, (*scopes)[i]);
    }
    out += '}';
  }
  return out + '}';
}

sdk::Expected<std::string> DeviceFlowAliasConfiguration::Hash() const {
  const std::string text = CanonicalText();
  // The digest is the TLS library's, which starts through the sdk.
  if (sdk::Status unusable = sdk::StartTlsLibrary()) return sdk::Unexpected(std::move(*unusable));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1 || size == 0) {
    return sdk::Unexpected("can't compute the MD5 digest of the device-flow settings");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // The high four bits come first, so byte 0x3f gives "3f" and leading zeros are kept.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace kv::client
