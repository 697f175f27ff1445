#include "sdk/core/excerpt.h"

namespace sdk {

std::string Excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return std::string(text);
  // A cut inside a character would leave a broken byte at the end of the
  // head: step back over up to three continuation bytes to where it starts.
  std::size_t cut = kExcerptBytes;
  for (int i = 0; i < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i) --cut;
  std::string out(text.substr(0, cut));
  out += "... (";
  out += std::to_string(text.size() - cut);
  out += " more bytes)";
  return out;
}

}  // namespace sdk
