#include "src/client/output/shown_text.h"

#include <cstdint>

#include "src/utils/logger.h"

namespace kv::client {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of `rest` (shortest
// form, no surrogates, at most U+10FFFF) and its code point; 0 when the
// first byte does not start one.
std::size_t SequenceAt(std::string_view rest, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (rest.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    std::uint32_t code = 0;
    const std::size_t length = SequenceAt(text, code);
    if (length == 0) {
      shown += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    if (IsControl(code)) {
      shown += kReplacement;
    } else if (IsInvisibleFormat(code)) {
      shown += CodePointEscape(code);
    } else {
      shown += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return shown;
}

bool HasControlCharacters(std::string_view text) {
  while (!text.empty()) {
    std::uint32_t code = 0;
    const std::size_t length = SequenceAt(text, code);
    if (length == 0 || IsControl(code)) return true;
    text.remove_prefix(length);
  }
  return false;
}

}  // namespace kv::client
