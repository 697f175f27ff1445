// The columns a terminal gives to UTF-8 text, character by character: East
// Asian wide and full-width characters and most emoji take two, combining
// marks and other zero-width characters none. Grapheme clusters (a base
// character with its combining marks, an emoji sequence) tell where a text
// may be cut. Characters are decoded as everywhere else (sdk::DecodeUtf8);
// widths and cluster boundaries come from utf8proc, so they follow its
// Unicode tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::client {

// One character of a UTF-8 text: its code point and its length in bytes. A
// byte that starts no valid sequence is a character of its own, shown by a
// terminal as U+FFFD.
struct TextCharacter {
  char32_t code = 0;
  size_t length = 0;
};

// The character that starts at byte `at` (below text.size()).
TextCharacter CharacterAt(std::string_view text, size_t at);

// The columns of one character: 0, 1 or 2. A control character counts one,
// as U+FFFD, which is how server texts show it.
size_t CharacterColumns(char32_t code);

// Whether the cluster boundaries after this character follow from it alone,
// whatever came before it: true of every character but the regional
// indicators (paired from the start of their run), the extending marks and
// the zero-width joiner (which may carry an emoji sequence on). Boundaries
// told from such a character on, without what precedes it, are those told
// from the start of the text, except the one before it.
bool IsClusterAnchor(char32_t code);

// Told the characters of a text one after another, says which ones start a
// grapheme cluster.
class ClusterBoundaries {
 public:
  // Whether `code`, coming after the characters given so far, starts a new
  // cluster (the first character always does).
  bool Starts(char32_t code);

 private:
  std::optional<char32_t> last_;
  std::int32_t state_ = 0;
};

}  // namespace kv::client
