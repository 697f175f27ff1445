#include "src/client/output/shown_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "src/client/output/colors.h"
#include "tests/support/shown_characters.h"

namespace kv::client {
namespace {

// The shown text's length and width are known without making it, and it is
// appended as made.
void ExpectMeasuredAndAppendedAsShown(std::string_view text) {
  const std::string shown = ShownText(text);
  const ShownSize size = MeasureShownText(text);
  EXPECT_EQ(size.bytes, shown.size()) << text;
  EXPECT_EQ(size.columns, VisibleWidth(shown)) << text;
  std::string out = "x";
  AppendShownText(out, text);
  EXPECT_EQ(out, "x" + shown);
}

TEST(ShownTextTest, ReplacesControlsAndBrokenUtf8EscapesInvisibleFormatCharactersAndKeepsTheRest) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain name/with path", "plain name/with path"},
      {"é ü 日本 😀", "é ü 日本 😀"},
      {"a\nb\rc\td", "a" + r + "b" + r + "c" + r + "d"},
      {"bell\x07", "bell" + r},
      {"\x1b[31mred", r + "[31mred"},
      {"del\x7f", "del" + r},
      {"nel\xC2\x85", "nel" + r},  // U+0085, a C1 control
      {"csi\xC2\x9B"
       "2J",
       "csi" + r + "2J"},                // U+009B
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},  // U+00A0 is printable
      {"cut\xE6\x97", "cut" + r + r},
      {"lone\x80", "lone" + r},
      {"overlong\xC0\xAF", "overlong" + r + r},
      {"surrogate\xED\xA0\x80", "surrogate" + r + r + r},
      {std::string("nul\0x", 5), "nul" + r + "x"},
      // Bidirectional controls and other invisible format characters are
      // escaped as log values write them; right-to-left text, the joiners
      // of emoji and Persian and a variation selector stay.
      {"report\xE2\x80\xAEgnp.exe\xE2\x80\xAC", "report\\u202egnp.exe\\u202c"},  // U+202E, U+202C
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x81\xA6\xE2\x81\xA9", "\\u061c\\u200e\\u200f\\u2066\\u2069"},
      {"zw\xE2\x80\x8Bsp \xC2\xADshy \xEF\xBB\xBF"
       "bom \xE2\x81\xA0wj",
       "zw\\u200bsp \\u00adshy \\ufeffbom \\u2060wj"},
      {"tag\xF3\xA0\x80\x81", "tag\\U000e0001"},                                     // U+E0001
      {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",  // Arabic, Hebrew
       "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xE2\x9C\x94\xEF\xB8\x8F",
       "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xE2\x9C\x94\xEF\xB8\x8F"},
      // A joiner at the start or the end of a text stands between no two
      // characters: escaped.
      {"\xE2\x80\x8D" "ab\xE2\x80\x8C", "\\u200dab\\u200c"},
      {"\xE2\x80\x8C\xE2\x80\x8D", "\\u200c\\u200d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText(c.in), c.out) << c.in;
    ExpectMeasuredAndAppendedAsShown(c.in);
    // Only what is replaced counts as a control character.
    EXPECT_EQ(HasControlCharacters(c.in), ShownText(c.in).find(r) != std::string::npos) << c.in;
  }
}

TEST(ShownTextTest, JoinersAndFlagsStaySeparatorsAndInvisibleFormatCharactersAreEscaped) {
  for (const auto& c : test::ShownCharacterCases()) {
    EXPECT_EQ(ShownText(c.text), c.shown) << c.name;
    ExpectMeasuredAndAppendedAsShown(c.text);
    EXPECT_FALSE(HasControlCharacters(c.text)) << c.name;
  }
}


// Texts long enough that their end is read from a point inside them: the
// end of the shown text in a width, made from the end of the text, is the
// end of the whole shown text, wherever that point falls (inside a UTF-8
// sequence, a flag's tags, a character and its variation selector, a
// cluster of marks or of regional indicators); its width up to a limit is
// read only that far, and the shown text written in pieces is the whole.
TEST(ShownTextTest, TheEndOfALongTextInAWidthIsTheEndOfItsWholeShownText) {
  using test::Utf8;
  const std::string units[] = {
      "a/b",
      Utf8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}),  // England's flag
      Utf8({0x845B, 0xE0100}),                                                 // an ideograph's variant
      Utf8({0xE0100, 0xE0101}),                                                // selectors alone
      "\xFF\xFE\x80\xBF",                                                      // broken bytes
      Utf8({0x65, 0x301, 0x301}),                                              // marks on a letter
      Utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}),                       // a family emoji
      Utf8({0x1F1EB, 0x1F1F7, 0x1F1E9}),                                       // regional indicators
      Utf8({0x30C7, 0x30FC, 0x30BF}) + "\x1b[2J\n",                            // wide text and controls
      Utf8({0x202E, 0x2028, 0xAD}),                                            // escaped characters
  };
  std::vector<std::string> texts;
  for (const std::string& unit : units) {
    std::string repeated;
    while (repeated.size() < 3000) repeated += unit;
    texts.push_back(repeated);
  }
  std::string mixed;
  while (mixed.size() < 6000) {
    for (const std::string& unit : units) mixed += unit;
  }
  texts.push_back(mixed);
  for (const std::string& text : texts) {
    const std::string shown = ShownText(text);
    // Every offset of the text against the point its end is read from.
    for (size_t head = 0; head < 8; ++head) {
      const std::string long_text = std::string(head, 'x') + text;
      const std::string long_shown = std::string(head, 'x') + shown;
      for (const size_t width : {1, 5, 17, 40, 300}) {
        EXPECT_EQ(ShownTail(long_text, width), TailToWidth(long_shown, width)) << text << " in " << width;
        const size_t columns = VisibleWidth(long_shown);
        const size_t measured = ShownWidthUpTo(long_text, width);
        EXPECT_TRUE(columns <= width ? measured == columns : measured > width) << text << " in " << width;
      }
    }
    std::ostringstream written;
    WriteShownText(written, text);
    EXPECT_EQ(written.str(), shown);
    std::string pieces;
    EachShownPiece(text, [&](std::string_view piece) { pieces += piece; });
    EXPECT_EQ(pieces, shown);
  }
}

}  // namespace
}  // namespace kv::client
