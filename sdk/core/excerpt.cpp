#include "sdk/core/excerpt.h"

#include "sdk/core/url.h"

namespace sdk {
namespace {

// The head of a text handed on in pieces, kept up to kExcerptBytes + 1 bytes,
// and the count of all its bytes.
class ExcerptHead {
 public:
  void Add(std::string_view piece) {
    total_ += piece.size();
    if (head_.size() <= kExcerptBytes) head_.append(piece.substr(0, kExcerptBytes + 1 - head_.size()));
  }

  // The whole text when it has at most kExcerptBytes bytes; else its first
  // kExcerptBytes bytes, cut back to the start of a UTF-8 sequence, and how
  // many bytes are left out.
  std::string Excerpt() && {
    if (total_ <= kExcerptBytes) return std::move(head_);
    // A cut inside a character would leave a broken byte at the end of the
    // head: step back over up to three continuation bytes to where it starts.
    std::size_t cut = kExcerptBytes;
    for (int i = 0; i < 3 && (static_cast<unsigned char>(head_[cut]) & 0xC0) == 0x80; ++i) --cut;
    head_.resize(cut);
    head_ += "... (";
    head_ += std::to_string(total_ - cut);
    head_ += " more bytes)";
    return std::move(head_);
  }

 private:
  std::string head_;
  std::size_t total_ = 0;
};

}  // namespace

std::string Excerpt(std::string_view text) {
  ExcerptHead head;
  EachRedactedPiece(text, [&head](std::string_view piece) { head.Add(piece); });
  return std::move(head).Excerpt();
}

std::string JoinedExcerpt(std::span<const std::string> parts, std::string_view separator) {
  ExcerptHead head;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) head.Add(separator);
    EachRedactedPiece(parts[i], [&head](std::string_view piece) { head.Add(piece); });
  }
  return std::move(head).Excerpt();
}

}  // namespace sdk
