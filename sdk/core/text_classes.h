// The character classes of text shown to people, and the one UTF-8 decoder
// that the JSON writer, the log lines and the screen read text with.
//
// One rule decides what a terminal is given of a text from elsewhere (a
// server's names and messages, a file): control characters and bytes that
// are not UTF-8 never reach it raw, the invisible format characters and the
// line and paragraph separators are written as an escape, everything else,
// a joiner alone between two characters, one variation selector after a
// character and the tag sequences of the three subdivision flags included,
// as it is. The JSON
// writer takes its escaped characters from the same classes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sdk {

// One decoded UTF-8 sequence: its code point and its length in bytes (1 to
// 4), or length 0 when the bytes start no valid sequence.
struct Utf8Char {
  char32_t code = 0;
  size_t length = 0;
};

// The sequence that starts `s`. Overlong forms, surrogates and code points
// above U+10FFFF are not valid; neither is a sequence cut short. An empty
// `s` gives length 0.
Utf8Char DecodeUtf8(std::string_view s);

// The length of the valid UTF-8 sequence that starts s (1 to 4), or 0 when
// s is empty or does not start with one.
size_t ValidUtf8Length(std::string_view s);

// C0 controls (U+0000 to U+001F), DEL and the C1 controls (U+0080 to
// U+009F), which a terminal may take as commands.
bool IsControlCharacter(char32_t code);

// The bidirectional controls U+061C, U+200E, U+200F, U+202A to U+202E and
// U+2066 to U+2069, which reorder the text around them.
bool IsBidiControl(char32_t code);

// U+2028 and U+2029, which end a line where they are drawn (and in
// JavaScript).
bool IsLineOrParagraphSeparator(char32_t code);

// Whether `code` is an invisible character: one of Unicode's
// Default_Ignorable_Code_Point (the bidirectional controls, U+00AD, U+034F,
// the Hangul fillers, U+200B, U+2060 to U+206F, the variation selectors,
// U+FEFF, the shorthand and musical format controls, the tags U+E0000 to
// U+E0FFF ...), and the interlinear annotation characters U+FFF9 to U+FFFB.
// The joiners U+200C and U+200D are not among them: Persian, the Indic
// scripts and emoji sequences are written with them (ShownPieceAt shows one
// only alone between two characters).
bool IsInvisibleFormat(char32_t code);

// Spaces other than the ASCII blank: U+00A0, U+1680, U+2000 to U+200A,
// U+202F, U+205F and U+3000.
bool IsSpaceOtherThanBlank(char32_t code);

// Private use (U+E000 to U+F8FF, U+F0000 and above) and the non-characters
// (U+FDD0 to U+FDEF, and the last two code points of every plane, U+FFFE,
// U+FFFF, U+1FFFE ...).
bool IsPrivateUseOrNoncharacter(char32_t code);

// How a terminal is given one piece of a text.
enum class ShownAs {
  kAsIs,     // a printable character (with one variation selector and one joiner), a flag
  kEscaped,  // an invisible format character, a joiner not alone between two
             // characters, or a line or paragraph separator
  kControl,  // a control character
  kBroken,   // a byte that starts no valid UTF-8 sequence
};

struct ShownPiece {
  ShownAs as = ShownAs::kAsIs;
  char32_t code = 0;  // the (first) code point; the byte itself when broken
  size_t length = 0;  // in bytes, at least 1
};

// The piece that starts `text` (not empty): one character or one broken
// byte; a character shown as it is takes the one variation selector that
// follows it (an ideograph's variant, an emoji's presentation), then one
// joiner (U+200C or U+200D) when a character shown as it is, not a joiner,
// follows that; a whole flag: U+1F3F4 followed by the tags of gbeng, gbsct
// or gbwls and the cancel tag U+E007F (the flags of England, Scotland and
// Wales), shown as it is. A second variation selector, a joiner that is not
// alone between two characters (a second one in a row, one at the start or
// the end of a text), and a tag character outside such a flag, start a piece
// of their own and are escaped like the other invisible characters, so no
// hidden text rides behind a character or a flag.
ShownPiece ShownPieceAt(std::string_view text);

// Appends the escape of a code point: \u and four lower-case hex digits, or
// \U and eight above U+FFFF.
void AppendCodePointEscape(std::string& out, char32_t code);

}  // namespace sdk
