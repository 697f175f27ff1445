#include "sdk/core/text_classes.h"

#include <algorithm>
#include <iterator>

namespace sdk {
namespace {

constexpr char32_t kBlackFlag = 0x1F3F4;
constexpr char32_t kTagBase = 0xE0000;  // the tag for ASCII c is kTagBase + c
constexpr char32_t kCancelTag = 0xE007F;

// The code points of the Unicode property Default_Ignorable_Code_Point, in
// order (DerivedCoreProperties.txt; its reserved ranges included, so that a
// character assigned there later is escaped too). Such characters are drawn
// as nothing: a text made of them reads as another text.
struct CodeRange {
  char32_t first;
  char32_t last;
};
constexpr CodeRange kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180B, 0x180F},    // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F},    // zero width space, the joiners, the direction marks
    {0x202A, 0x202E},    // direction embeddings and overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, isolates, deprecated format
    {0x3164, 0x3164},    // Hangul filler
    {0xFE00, 0xFE0F},    // variation selectors 1 to 16
    {0xFEFF, 0xFEFF},    // zero width no-break space
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF0, 0xFFF8},    // reserved
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol format characters
    {0xE0000, 0xE0FFF},  // tags, variation selectors 17 to 256, reserved
};

bool IsDefaultIgnorable(char32_t code) {
  if (code < kDefaultIgnorable[0].first) return false;  // most text: below U+00AD
  const auto* after = std::upper_bound(std::begin(kDefaultIgnorable), std::end(kDefaultIgnorable), code,
                                       [](char32_t c, const CodeRange& r) { return c < r.first; });
  return after != std::begin(kDefaultIgnorable) && code <= std::prev(after)->last;
}

bool IsJoiner(char32_t code) { return code == 0x200C || code == 0x200D; }

// The variation selectors: the Mongolian free variation selectors, U+FE00
// to U+FE0F and U+E0100 to U+E01EF. One after a character picks a form of
// it (an ideograph's variant, an emoji's presentation); a run of them picks
// nothing and can carry a hidden text, a byte a selector.
bool IsVariationSelector(char32_t code) {
  return (code >= 0x180B && code <= 0x180D) || code == 0x180F || (code >= 0xFE00 && code <= 0xFE0F) ||
         (code >= 0xE0100 && code <= 0xE01EF);
}

// The subdivision flags: U+1F3F4, the tags of one of these names, the
// cancel tag. Any other tag sequence could carry a hidden word.
constexpr std::string_view kSubdivisionFlags[] = {"gbeng", "gbsct", "gbwls"};

// The length of the tags of `name` and the cancel tag at the start of
// `rest`, or 0 when `rest` does not start with them.
size_t TagSequenceLength(std::string_view rest, std::string_view name) {
  size_t at = 0;
  for (const char letter : name) {
    const Utf8Char c = DecodeUtf8(rest.substr(at));
    if (c.length == 0 || c.code != kTagBase + static_cast<unsigned char>(letter)) return 0;
    at += c.length;
  }
  const Utf8Char end = DecodeUtf8(rest.substr(at));
  return end.length != 0 && end.code == kCancelTag ? at + end.length : 0;
}

// The length of the tag sequence that completes a flag at the start of
// `rest`, or 0 when there is none.
size_t FlagTagsLength(std::string_view rest) {
  for (const std::string_view name : kSubdivisionFlags) {
    if (const size_t length = TagSequenceLength(rest, name)) return length;
  }
  return 0;
}

// The length of the one variation selector at the start of `rest`, or 0.
size_t VariationSelectorLength(std::string_view rest) {
  // Every selector starts with one of three bytes: most text is passed over
  // without decoding.
  const unsigned char lead = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
  if (lead != 0xE1 && lead != 0xEF && lead != 0xF3) return 0;
  const Utf8Char c = DecodeUtf8(rest);
  return c.length != 0 && IsVariationSelector(c.code) ? c.length : 0;
}

// Whether the character that starts `rest` is shown as it is and can stand
// after a joiner: a printable character, not a joiner (nor a variation
// selector or another invisible character, a control or a broken byte).
bool StartsWithShownCharacter(std::string_view rest) {
  if (rest.empty()) return false;
  const auto first = static_cast<unsigned char>(rest[0]);
  if (first < 0x80) return first >= 0x20 && first < 0x7F;
  const Utf8Char c = DecodeUtf8(rest);
  return c.length != 0 && !IsControlCharacter(c.code) && !IsInvisibleFormat(c.code) &&
         !IsLineOrParagraphSeparator(c.code) && !IsJoiner(c.code);
}

// The length of the one joiner at the start of `rest` that stands alone
// between the character before it and a character shown as it is after
// it, or 0. A joiner that starts a piece (at a text's start, a second one in
// a row, one at the end or before anything but such a character) is
// escaped: a run of them could carry a hidden text, a bit a joiner.
size_t JoinerLength(std::string_view rest) {
  // Both joiners are E2 80 8C and E2 80 8D: most text is passed over
  // without decoding.
  constexpr size_t kLength = 3;
  if (rest.size() < kLength || rest[0] != '\xE2' || rest[1] != '\x80' || (rest[2] != '\x8C' && rest[2] != '\x8D')) {
    return 0;
  }
  return StartsWithShownCharacter(rest.substr(kLength)) ? kLength : 0;
}

}  // namespace

Utf8Char DecodeUtf8(std::string_view s) {
  if (s.empty()) return {};
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t code = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // no overlong forms
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }
  if (s.size() < length || b(1) < lo || b(1) > hi) return {};
  for (size_t i = 1; i < length; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return {};
    code = (code << 6) | (b(i) & 0x3F);
  }
  return {code, length};
}

size_t ValidUtf8Length(std::string_view s) { return DecodeUtf8(s).length; }

bool IsControlCharacter(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

bool IsBidiControl(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

bool IsLineOrParagraphSeparator(char32_t code) { return code == 0x2028 || code == 0x2029; }

bool IsInvisibleFormat(char32_t code) {
  return (IsDefaultIgnorable(code) && !IsJoiner(code)) || (code >= 0xFFF9 && code <= 0xFFFB);
}

bool IsSpaceOtherThanBlank(char32_t code) {
  return code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x202F || code == 0x205F ||
         code == 0x3000;
}

bool IsPrivateUseOrNoncharacter(char32_t code) {
  const bool noncharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
  return noncharacter || (code >= 0xE000 && code <= 0xF8FF) || code >= 0xF0000;
}

ShownPiece ShownPieceAt(std::string_view text) {
  // Printable ASCII, most of any text, is shown as it is.
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= 0x20 && first < 0x7F) {
    const size_t length = 1 + VariationSelectorLength(text.substr(1));
    return {ShownAs::kAsIs, first, length + JoinerLength(text.substr(length))};
  }
  const Utf8Char c = DecodeUtf8(text);
  if (c.length == 0) return {ShownAs::kBroken, static_cast<unsigned char>(text[0]), 1};
  if (IsControlCharacter(c.code)) return {ShownAs::kControl, c.code, c.length};
  // A joiner that starts a piece has no character before it, or is not
  // alone: escaped, like a variation selector that starts one.
  if (IsInvisibleFormat(c.code) || IsLineOrParagraphSeparator(c.code) || IsJoiner(c.code)) {
    return {ShownAs::kEscaped, c.code, c.length};
  }
  size_t length = c.length;
  if (c.code == kBlackFlag) length += FlagTagsLength(text.substr(length));
  // A character as it is may take one variation selector, then one joiner
  // that a character shown as it is follows.
  length += VariationSelectorLength(text.substr(length));
  length += JoinerLength(text.substr(length));
  return {ShownAs::kAsIs, c.code, length};
}

void AppendCodePointEscape(std::string& out, char32_t code) {
  constexpr char kHex[] = "0123456789abcdef";
  const int digits = code < 0x10000 ? 4 : 8;
  out += digits == 4 ? "\\u" : "\\U";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
}

}  // namespace sdk
