#include "src/client/output/shown_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kv::client
