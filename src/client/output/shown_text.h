// Texts that come from the server or a file (names, comments, paths,
// messages) drawn on the console: control characters and broken UTF-8 become
// a visible replacement character and invisible format characters an
// escape, so such a text can neither break a table or a line, nor drive the
// terminal, nor read as another text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::client {

// `text` with every C0 control character, DEL, C1 control character and
// byte that is not part of valid UTF-8 replaced by U+FFFD, and every
// invisible format character (the bidirectional controls among them) and
// line or paragraph separator written as log values write it, "\u202e".
// Everything else, right-to-left text, the joiners and a flag's tag
// sequence included, is kept as it is (sdk::ShownPieceAt).
std::string ShownText(std::string_view text);

// ShownText(text) takes at most this many bytes for each byte of `text`
// (a broken byte or a one-byte control becomes a three-byte U+FFFD).
inline constexpr size_t kMostShownBytesPerByte = 3;

// VisibleWidth(ShownText(text)), measured without making the shown text.
size_t ShownWidth(std::string_view text);

// Appends ShownText(text) to `out` without making it apart.
void AppendShownText(std::string& out, std::string_view text);

// Whether ShownText would replace something in `text`: a control character
// or a byte that is not part of valid UTF-8.
bool HasControlCharacters(std::string_view text);

}  // namespace kv::client
