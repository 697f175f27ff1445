#include "sdk/core/text_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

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
  check(IsInvisibleFormat, bidi, {0x200C, 0x200D, 0x2028, 0xFE0F, 0xFFFC, 0xE0080, 0x1F3F4, 'a'});
  check(IsInvisibleFormat, {0xAD, 0x180E, 0x200B, 0x2060, 0x2064, 0x206F, 0xFEFF, 0xFFF9, 0xFFFB, 0xE0000, 0xE007F},
        {});
  check(IsControlCharacter, {0x00, 0x1F, 0x7F, 0x80, 0x9B, 0x9F}, {0x20, 0x7E, 0xA0, 0x2028});
}

TEST(TextClassesTest, AFlagsTagSequenceIsOnePieceShownAsItIs) {
  const std::string flag = "\xF0\x9F\x8F\xB4";
  const std::string g = "\xF3\xA0\x81\xA7", b = "\xF3\xA0\x81\xA2", cancel = "\xF3\xA0\x81\xBF";
  const struct {
    std::string in;
    ShownAs as;
    char32_t code;
    size_t length;
  } cases[] = {
      {flag + g + b + cancel + "x", ShownAs::kAsIs, 0x1F3F4, 16},
      {flag + g + b + "x", ShownAs::kAsIs, 0x1F3F4, 4},  // not ended: the flag alone
      {flag + cancel, ShownAs::kAsIs, 0x1F3F4, 4},       // no tag before the cancel tag
      {flag + g + "\xF3\xA0\x81", ShownAs::kAsIs, 0x1F3F4, 4},
      {g + cancel, ShownAs::kEscaped, 0xE0067, 4},
      {"\xE2\x80\xA8", ShownAs::kEscaped, 0x2028, 3},
      {"\xE2\x80\x8D", ShownAs::kAsIs, 0x200D, 3},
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
