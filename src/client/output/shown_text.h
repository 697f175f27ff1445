// Texts that come from the server or a file (names, comments, paths,
// messages) drawn on the console: control characters and broken UTF-8 become
// a visible replacement character and invisible format characters an
// escape, so such a text can neither break a table or a line, nor drive the
// terminal, nor read as another text.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace kv::client {

// `text` with every C0 control character, DEL, C1 control character and
// byte that is not part of valid UTF-8 replaced by U+FFFD, and every
// invisible format character (the bidirectional controls among them) and
// line or paragraph separator written as log values write it, "\u202e".
// Everything else, right-to-left text, a joiner alone between two characters,
// one variation selector after a character and the flags of England, Scotland and Wales included,
// is kept as it is (sdk::ShownPieceAt).
std::string ShownText(std::string_view text);

// What a text takes as shown: its length in bytes and its width on a
// terminal in columns (VisibleWidth).
struct ShownSize {
  size_t bytes = 0;
  size_t columns = 0;
};

// The size of ShownText(text), measured without making it.
ShownSize MeasureShownText(std::string_view text);

// Appends ShownText(text) to `out` without making it apart.
void AppendShownText(std::string& out, std::string_view text);

// Hands ShownText(text) to `piece` as it is made, in pieces: the runs kept
// as they are, as views of `text`, and each substitute by itself.
void EachShownPiece(std::string_view text, const std::function<void(std::string_view piece)>& piece);

// Writes ShownText(text) to `out` as it is made, in pieces: the runs kept as
// they are straight from `text`, each substitute by itself. Nothing of it is
// held.
void WriteShownText(std::ostream& out, std::string_view text);

// The columns of ShownText(text) when they are at most `limit`, else some
// figure above `limit`: the text is read only until its width passes the
// limit.
size_t ShownWidthUpTo(std::string_view text, size_t limit);

// TailToWidth(ShownText(text), width): the end of the shown text in at most
// `width` columns, made from the end of `text`, read only as far as the width
// takes (in stretches that double until one holds the answer).
std::string ShownTail(std::string_view text, size_t width);

// Whether ShownText would replace something in `text`: a control character
// or a byte that is not part of valid UTF-8.
bool HasControlCharacters(std::string_view text);

}  // namespace kv::client
