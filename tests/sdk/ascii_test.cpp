#include "sdk/core/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiTest, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(sdk::AsciiLower("Content-TYPE: Text/HTML; Charset=UTF-8"), "content-type: text/html; charset=utf-8");
  EXPECT_EQ(sdk::AsciiUpper("warn-1_z"), "WARN-1_Z");
  // Bytes around the letter ranges and UTF-8 bytes stay as they are.
  EXPECT_EQ(sdk::AsciiLower("@[`{\xC3\x89"), "@[`{\xC3\x89");
  EXPECT_EQ(sdk::AsciiUpper("@[`{\xC3\xA9"), "@[`{\xC3\xA9");
}

TEST(AsciiTest, ComparesIgnoringAsciiCase) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  for (const Case& c : {
           Case{"Transfer-Encoding", "transfer-encoding", true},
           Case{"", "", true},
           Case{"Bearer", "Bearer ", false},
           Case{"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", false},  // É and é are different bytes
           Case{"[", "{", false},                                  // not letters: no folding
       }) {
    EXPECT_EQ(sdk::EqualFoldAscii(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(sdk::ContainsFoldAscii("gzip, CHUNKED", "chunked"));
  EXPECT_TRUE(sdk::ContainsFoldAscii("anything", ""));
  EXPECT_FALSE(sdk::ContainsFoldAscii("chunk", "chunked"));
}

TEST(AsciiTest, ReadsHexDigitsOfEitherCase) {
  EXPECT_EQ(sdk::HexDigitValue('0'), 0);
  EXPECT_EQ(sdk::HexDigitValue('9'), 9);
  EXPECT_EQ(sdk::HexDigitValue('a'), 10);
  EXPECT_EQ(sdk::HexDigitValue('F'), 15);
  for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\0', '\xFF'}) EXPECT_EQ(sdk::HexDigitValue(c), -1) << int(c);
}

}  // namespace
