// The labelled line: blue label right-aligned to 12 columns, ": ", the value.
#include <gtest/gtest.h>

#include <sstream>

#include "src/client/formatter/dual_transformer.h"
#include "src/client/output/write_val.h"

namespace kv::client {
namespace {

std::string Line(std::string_view label, const formatter::Value& value, const ColorCodes& codes = {},
                 bool colors = true) {
  std::ostringstream out;
  WriteVal(out, label, value, codes, colors);
  return out.str();
}

TEST(WriteVal, ExactBytes) {
  struct Case {
    std::string label;
    formatter::Value value;
    ColorCodes codes;
    std::string want;
  };
  const Case cases[] = {
      {"Status", "finished", {}, "      \x1b[34mStatus\x1b[0m: finished\n"},
      {"Task ID", "abc", {kYellow}, "     \x1b[34mTask ID\x1b[0m: \x1b[33mabc\x1b[0m\n"},
      {"Nodes", 12, {kGreen, kBold}, "       \x1b[34mNodes\x1b[0m: \x1b[32;1m12\x1b[0m\n"},
      // 12 columns or more: no blanks, not cut.
      {"Last Status1", "x", {}, "\x1b[34mLast Status1\x1b[0m: x\n"},
      {"Refresh Token Value", "", {}, "\x1b[34mRefresh Token Value\x1b[0m: \n"},
      // An empty value stays uncoloured.
      {"Comment", "", {kGreen}, "     \x1b[34mComment\x1b[0m: \n"},
      // Width in characters, not bytes.
      {"Größe", 1, {}, "       \x1b[34mGröße\x1b[0m: 1\n"},
      // A text that holds its own colours.
      {"Status", "\x1b[32mdone\x1b[0m", {kBold}, "      \x1b[34mStatus\x1b[0m: \x1b[1m\x1b[32mdone\x1b[0m\x1b[0m\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Line(c.label, c.value, c.codes), c.want) << c.label;
    // Without colours: the same line without any SGR sequence.
    EXPECT_EQ(Line(c.label, c.value, c.codes, false), StripColors(c.want)) << c.label;
  }
}

TEST(WriteVal, TakesATransformedText) {
  EXPECT_EQ(StripColors(Line("Size", formatter::ByteDualTransformer(formatter::Value::Pair(512, 2048)))),
            "        Size: 512.00 B / 2.05 kB\n");
}

}  // namespace
}  // namespace kv::client
