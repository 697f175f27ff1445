#include "sdk/core/text_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "tests/support/shown_characters.h"

namespace sdk {
namespace {

TEST(TextClassesTest, DecodesOnlyValidShortestUtf8) {
  const struct {
    std::string in;
    char32_t code;
    size_t length;
  } cases[] = {
      {"", 0, 0},
      {"a", 'a', 1},
      {std::string("\0", 1), 0, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xe2\x80\xaexyz", 0x202E, 3},  // only the first sequence
      // Overlong forms, surrogates, past U+10FFFF, cut short, a lone
      // continuation byte and bytes that never start a sequence.
      {"\xc0\xaf", 0, 0},
      {"\xc1\xbf", 0, 0},
      {"\xe0\x9f\xbf", 0, 0},
      {"\xf0\x8f\xbf\xbf", 0, 0},
      {"\xed\xa0\x80", 0, 0},
      {"\xed\xbf\xbf", 0, 0},
      {"\xf4\x90\x80\x80", 0, 0},
      {"\xf5\x80\x80\x80", 0, 0},
      {"\xe2\x82", 0, 0},
      {"\xe2\x82"
       "a",
       0, 0},
      {"\x80", 0, 0},
      {"\xff", 0, 0},
  };
  for (const auto& c : cases) {
    const Utf8Char decoded = DecodeUtf8(c.in);
    EXPECT_EQ(decoded.length, c.length) << c.in;
    EXPECT_EQ(ValidUtf8Length(c.in), c.length) << c.in;
    if (c.length != 0) {
      EXPECT_EQ(decoded.code, c.code) << c.in;
    }
  }
}

TEST(TextClassesTest, ClassesEndWhereTheirListsEnd) {
  using Codes = std::initializer_list<char32_t>;
  const auto check = [](bool (*in_class)(char32_t), Codes members, Codes others) {
    for (const char32_t code : members) EXPECT_TRUE(in_class(code)) << std::hex << uint32_t{code};
    for (const char32_t code : others) EXPECT_FALSE(in_class(code)) << std::hex << uint32_t{code};
  };
  const Codes bidi = {0x061C, 0x200E, 0x200F, 0x202A, 0x202E, 0x2066, 0x2069};
  // Their neighbours: Arabic punctuation, the joiners, the separators, a
  // space, other format characters.
  check(IsBidiControl, bidi, {0x061B, 0x061D, 0x200C, 0x200D, 0x2028, 0x2029, 0x202F, 0x2065, 0x206A});
  check(IsInvisibleFormat, bidi, {0x200C, 0x200D, 0x2028, 0xFFFC, 0x1F3F4, 'a'});
  // Default_Ignorable_Code_Point, its reserved code points too, and the
  // interlinear annotation characters; the ranges' neighbours are not.
  check(IsInvisibleFormat,
        {0xAD,    0x34F,   0x115F,  0x1160,  0x17B4,  0x17B5,  0x180B,  0x180E,  0x180F,  0x200B, 0x2060, 0x2064,
         0x2065,  0x206F,  0x3164,  0xFE00,  0xFE0F,  0xFEFF,  0xFFA0,  0xFFF0,  0xFFF8,  0xFFF9, 0xFFFB, 0x1BCA0,
         0x1BCA3, 0x1D173, 0x1D17A, 0xE0000, 0xE007F, 0xE0080, 0xE0100, 0xE01EF, 0xE01F0, 0xE0FFF},
        {0xAC,   0xAE,   0x34E,  0x350,   0x115E,  0x1161,  0x17B3,  0x17B6,  0x180A,
         0x1810, 0x200A, 0x2010, 0x2070,  0x3163,  0x3165,  0xFDFF,  0xFE10,  0xFF9F,
         0xFFA1, 0xFFEF, 0xFFFC, 0x1BC9F, 0x1BCA4, 0x1D172, 0x1D17B, 0xDFFFF, 0xE1000});
  // Only the log escapes private use and the non-characters.
  check(IsPrivateUseOrNoncharacter,
        {0xE000, 0xF8FF, 0xFDD0, 0xFDEF, 0xFFFE, 0xFFFF, 0x1FFFE, 0x1FFFF, 0x8FFFE, 0xEFFFF, 0xF0000, 0x10FFFF},
        {0xDFFF, 0xF900, 0xFDCF, 0xFDF0, 0xFFFD, 0x10000, 0x1FFFD, 0x20000, 0xEFFFD});
  check(IsControlCharacter, {0x00, 0x1F, 0x7F, 0x80, 0x9B, 0x9F}, {0x20, 0x7E, 0xA0, 0x2028});
}

TEST(TextClassesTest, AFlagsTagSequenceOneVariationSelectorAndOneJoinerAreOnePieceShownAsItIs) {
  const std::string flag = "\xF0\x9F\x8F\xB4";
  const std::string g = "\xF3\xA0\x81\xA7", b = "\xF3\xA0\x81\xA2", cancel = "\xF3\xA0\x81\xBF";
  const std::string fe0f = "\xEF\xB8\x8F";
  const std::string zwnj = "\xE2\x80\x8C", zwj = "\xE2\x80\x8D";
  using kv::test::Tags;
  const struct {
    std::string in;
    ShownAs as;
    char32_t code;
    size_t length;
  } cases[] = {
      // Only the flags of England, Scotland and Wales keep their tags.
      {flag + Tags("gbeng") + "x", ShownAs::kAsIs, 0x1F3F4, 28},
      {flag + Tags("gbsct") + "x", ShownAs::kAsIs, 0x1F3F4, 28},
      {flag + Tags("gbwls") + "x", ShownAs::kAsIs, 0x1F3F4, 28},
      {flag + g + b + cancel + "x", ShownAs::kAsIs, 0x1F3F4, 4},  // no such flag: the flag alone
      {flag + Tags("gbengx"), ShownAs::kAsIs, 0x1F3F4, 4},
      {flag + Tags("gben"), ShownAs::kAsIs, 0x1F3F4, 4},
      {flag + Tags("usca"), ShownAs::kAsIs, 0x1F3F4, 4},
      {flag + g + b + "x", ShownAs::kAsIs, 0x1F3F4, 4},  // not ended: the flag alone
      {flag + cancel, ShownAs::kAsIs, 0x1F3F4, 4},       // no tag before the cancel tag
      {flag + g + "\xF3\xA0\x81", ShownAs::kAsIs, 0x1F3F4, 4},
      {flag + Tags("gbeng") + fe0f + fe0f, ShownAs::kAsIs, 0x1F3F4, 31},
      {g + cancel, ShownAs::kEscaped, 0xE0067, 4},
      // A character takes one variation selector, not a second, and a
      // selector takes none.
      {"a" + fe0f + fe0f, ShownAs::kAsIs, 'a', 4},
      {fe0f + fe0f, ShownAs::kEscaped, 0xFE0F, 3},
      {"\xE2\x80\x8D" + fe0f, ShownAs::kEscaped, 0x200D, 3},
      {"\xC2\x85" + fe0f, ShownAs::kControl, 0x85, 2},
      {"\xE2\x80\xAE" + fe0f, ShownAs::kEscaped, 0x202E, 3},
      {"\xE2\x80\xA8", ShownAs::kEscaped, 0x2028, 3},
      // A character takes one joiner that stands alone between it and a
      // character shown as it is; a joiner that starts a piece (at the
      // start, a second one in a row) is escaped, and so is one at the end.
      {"a" + zwj + "b", ShownAs::kAsIs, 'a', 4},
      {"a" + fe0f + zwnj + "\xD8\xAE", ShownAs::kAsIs, 'a', 7},
      {"\xD9\x85" + zwnj + "\xD8\xAE", ShownAs::kAsIs, 0x645, 5},
      {flag + Tags("gbeng") + zwj + "a", ShownAs::kAsIs, 0x1F3F4, 31},
      {"a" + zwj + zwj + "b", ShownAs::kAsIs, 'a', 1},
      {"a" + zwnj + zwj + "b", ShownAs::kAsIs, 'a', 1},
      {"a" + zwj, ShownAs::kAsIs, 'a', 1},
      {"a" + zwj + fe0f, ShownAs::kAsIs, 'a', 1},
      {"a" + zwj + "\n", ShownAs::kAsIs, 'a', 1},
      {"a" + zwj + "\xE2\x80\xA8", ShownAs::kAsIs, 'a', 1},
      {"a" + zwj + "\xE2\x80", ShownAs::kAsIs, 'a', 1},
      {"\x1b" + zwj + "b", ShownAs::kControl, 0x1B, 1},
      {zwj + "b", ShownAs::kEscaped, 0x200D, 3},
      {zwnj + "b", ShownAs::kEscaped, 0x200C, 3},
      {zwj + zwj + "b", ShownAs::kEscaped, 0x200D, 3},
      {zwj, ShownAs::kEscaped, 0x200D, 3},
      {"\xC2\x9B", ShownAs::kControl, 0x9B, 2},
      {"\x1b[", ShownAs::kControl, 0x1B, 1},
      {"\x9b", ShownAs::kBroken, 0x9B, 1},
      {"\xE2\x80", ShownAs::kBroken, 0xE2, 1},
  };
  for (const auto& c : cases) {
    const ShownPiece piece = ShownPieceAt(c.in);
    EXPECT_EQ(piece.as, c.as) << c.in;
    EXPECT_EQ(piece.code, c.code) << c.in;
    EXPECT_EQ(piece.length, c.length) << c.in;
  }
}

TEST(TextClassesTest, CodePointEscapes) {
  std::string out;
  for (const char32_t code : {0x85, 0x202E, 0xFEFF, 0xE0067}) AppendCodePointEscape(out, code);
  EXPECT_EQ(out, "\\u0085\\u202e\\ufeff\\U000e0067");
}

}  // namespace
}  // namespace sdk
