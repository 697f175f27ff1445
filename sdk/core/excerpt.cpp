#include "sdk/core/excerpt.h"

namespace sdk {
namespace {

// The excerpt of a text of `total` bytes whose first bytes are `head` (at
// least kExcerptBytes + 1 of them when the text is longer than
// kExcerptBytes, the whole text otherwise).
std::string ExcerptOfHead(std::string_view head, std::size_t total) {
  if (total <= kExcerptBytes) return std::string(head);
  // A cut inside a character would leave a broken byte at the end of the
  // head: step back over up to three continuation bytes to where it starts.
  std::size_t cut = kExcerptBytes;
  for (int i = 0; i < 3 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80; ++i) --cut;
  std::string out(head.substr(0, cut));
  out += "... (";
  out += std::to_string(total - cut);
  out += " more bytes)";
  return out;
}

}  // namespace

std::string Excerpt(std::string_view text) { return ExcerptOfHead(text.substr(0, kExcerptBytes + 1), text.size()); }

std::string JoinedExcerpt(std::span<const std::string> parts, std::string_view separator) {
  std::string head;
  std::size_t total = 0;
  const auto add = [&](std::string_view piece) {
    total += piece.size();
    if (head.size() <= kExcerptBytes) head.append(piece.substr(0, kExcerptBytes + 1 - head.size()));
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) add(separator);
    add(parts[i]);
  }
  return ExcerptOfHead(head, total);
}

}  // namespace sdk
