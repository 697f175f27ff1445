#include "src/client/output/shown_text.h"

#include <gtest/gtest.h>

namespace kv::client {
namespace {

TEST(ShownTextTest, ReplacesControlsAndBrokenUtf8AndKeepsTheRest) {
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
      {"nel\xC2\x85", "nel" + r},        // U+0085, a C1 control
      {"csi\xC2\x9B" "2J", "csi" + r + "2J"},  // U+009B
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},  // U+00A0 is printable
      {"cut\xE6\x97", "cut" + r + r},
      {"lone\x80", "lone" + r},
      {"overlong\xC0\xAF", "overlong" + r + r},
      {"surrogate\xED\xA0\x80", "surrogate" + r + r + r},
      {std::string("nul\0x", 5), "nul" + r + "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kv::client
