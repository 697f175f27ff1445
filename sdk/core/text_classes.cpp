#include "sdk/core/text_classes.h"

namespace sdk {
namespace {

constexpr char32_t kBlackFlag = 0x1F3F4;
constexpr char32_t kCancelTag = 0xE007F;

// A flag's tags name a region: tag digits and lower-case tag letters, a
// few of them. Other tag characters (capitals, blanks, punctuation) could
// carry a hidden text behind a flag: they are escaped.
bool IsTagSpec(char32_t code) { return (code >= 0xE0030 && code <= 0xE0039) || (code >= 0xE0061 && code <= 0xE007A); }
constexpr size_t kMaxFlagTags = 7;

// The length of the tag sequence that completes a flag at the start of
// `rest` (tag characters, then the cancel tag), or 0 when there is none.
size_t FlagTagsLength(std::string_view rest) {
  size_t at = 0, tags = 0;
  Utf8Char c = DecodeUtf8(rest);
  while (c.length != 0 && IsTagSpec(c.code) && tags < kMaxFlagTags) {
    at += c.length;
    ++tags;
    c = DecodeUtf8(rest.substr(at));
  }
  if (at == 0 || c.length == 0 || c.code != kCancelTag) return 0;
  return at + c.length;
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
  if (IsBidiControl(code)) return true;
  if (code == 0xAD || code == 0x180E || code == 0x200B) return true;
  if (code >= 0x2060 && code <= 0x206F) return true;
  if (code == 0xFEFF) return true;
  if (code >= 0xFFF9 && code <= 0xFFFB) return true;
  if (code >= 0xE0000 && code <= 0xE007F) return true;
  return false;
}

bool IsSpaceOtherThanBlank(char32_t code) {
  return code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x202F || code == 0x205F ||
         code == 0x3000;
}

bool IsPrivateUseOrNoncharacter(char32_t code) {
  return (code >= 0xE000 && code <= 0xF8FF) || code == 0xFFFE || code == 0xFFFF || code >= 0xF0000;
}

ShownPiece ShownPieceAt(std::string_view text) {
  const Utf8Char c = DecodeUtf8(text);
  if (c.length == 0) return {ShownAs::kBroken, static_cast<unsigned char>(text[0]), 1};
  if (IsControlCharacter(c.code)) return {ShownAs::kControl, c.code, c.length};
  if (IsInvisibleFormat(c.code) || IsLineOrParagraphSeparator(c.code)) return {ShownAs::kEscaped, c.code, c.length};
  if (c.code == kBlackFlag) return {ShownAs::kAsIs, c.code, c.length + FlagTagsLength(text.substr(c.length))};
  return {ShownAs::kAsIs, c.code, c.length};
}

void AppendCodePointEscape(std::string& out, char32_t code) {
  constexpr char kHex[] = "0123456789abcdef";
  const int digits = code < 0x10000 ? 4 : 8;
  out += digits == 4 ? "\\u" : "\\U";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
}

}  // namespace sdk
