// Value transformers: byte counts with decimal prefixes and pairs of figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "src/client/formatter/byte_transformer.h"
#include "src/client/formatter/dual_transformer.h"
#include "src/client/output/colors.h"

namespace kv::client::formatter {
namespace {

TEST(ByteTransformer, DecimalPrefixesWithTwoDecimals) {
  struct Case {
    Value value;
    std::string want;
  };
  const Case cases[] = {
      {0, "0.00 B"},
      {999, "999.00 B"},
      {1000, "1.00 kB"},
      {1536, "1.54 kB"},
      {int64_t{999'999}, "1000.00 kB"},  // below 1000^2: stays in kB
      {int64_t{1'000'000}, "1.00 MB"},   // exactly 1000^2, where a logarithm falls short
      {int64_t{2'500'000'000}, "2.50 GB"},
      {int64_t{1'000'000'000'000'000}, "1.00 PB"},
      {std::numeric_limits<uint64_t>::max(), "18.45 EB"},
      {1e24, "1.00 YB"},
      {1e27, "1000.00 YB"},  // beyond the table: the last prefix
      {-5, "-5.00 B"},
      {-5000, "-5000.00 B"},  // negative values never get a prefix
      {1.5f, "1.50 B"},
      {2048.0, "2.05 kB"},
      {uint32_t{4096}, "4.10 kB"},
      {int16_t{2000}, "2.00 kB"},
      // Not numbers: 0.
      {"2048", "0.00 B"},
      {Value(), "0.00 B"},
      {Value::Pair(1, 2), "0.00 B"},
  };
  for (const auto& c : cases) EXPECT_EQ(ByteTransformer(c.value), c.want) << PlainText(c.value);
}

const std::string kGreenText = "\x1b[32m";
const std::string kGreenBoldText = "\x1b[32;1m";
const std::string kReset = "\x1b[0m";

TEST(DualTransformer, DoneGreenTotalGreenAndBold) {
  EXPECT_EQ(DualTransformer(Value::Pair(2, 3)), kGreenText + "2" + kReset + " / " + kGreenBoldText + "3" + kReset);
}

TEST(DualTransformer, EqualFiguresAreBothBold) {
  EXPECT_EQ(DualTransformer(Value::Pair(3, 3)), kGreenBoldText + "3" + kReset + " / " + kGreenBoldText + "3" + kReset);
  // Equal means the same kind too: a count is not equal to its text.
  EXPECT_EQ(DualTransformer(Value::Pair(3, "3")), kGreenText + "3" + kReset + " / " + kGreenBoldText + "3" + kReset);
}

TEST(DualTransformer, AnythingButAPairIsPlain) {
  EXPECT_EQ(DualTransformer(42), "42");
  EXPECT_EQ(DualTransformer("text"), "text");
  EXPECT_EQ(DualTransformer(Value()), "");
}

TEST(DualTransformer, ShortListsShowMissingFiguresAsAbsent) {
  EXPECT_EQ(StripColors(DualTransformer(Value(Value::List{7}))), "7 / ");
  EXPECT_EQ(StripColors(DualTransformer(Value(Value::List{}))), " / ");
  EXPECT_EQ(StripColors(ByteDualTransformer(Value(Value::List{7}))), "7.00 B / 0.00 B");
  EXPECT_EQ(StripColors(DualTransformer(Value(Value::List{1, 2, 3}))), "1 / 2");
}

TEST(ByteDualTransformer, ShowsBothFiguresAsBytes) {
  const std::string text = ByteDualTransformer(Value::Pair(512, 2048));
  EXPECT_EQ(StripColors(text), "512.00 B / 2.05 kB");
  EXPECT_EQ(text, kGreenText + "512.00 B" + kReset + " / " + kGreenBoldText + "2.05 kB" + kReset);
  // Not a pair: the byte text, no colour.
  EXPECT_EQ(ByteDualTransformer(1536), "1.54 kB");
}

TEST(NewDualTransformer, UsesTheInnerTransformerForEachFigure) {
  ValueTransformer hours = [](const Value& v) { return PlainText(v) + "h"; };
  ValueTransformer dual = NewDualTransformer(hours);
  EXPECT_EQ(StripColors(dual(Value::Pair(1, 4))), "1h / 4h");
  EXPECT_EQ(dual(5), "5h");
  EXPECT_EQ(StripColors(NewDualTransformer(nullptr)(Value::Pair(1.5, "x"))), "1.5 / x");
}

TEST(PlainText, TextsUnchangedNumbersInDecimal) {
  EXPECT_EQ(PlainText("a b"), "a b");
  EXPECT_EQ(PlainText(int64_t{-9'000'000'000}), "-9000000000");
  EXPECT_EQ(PlainText(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(PlainText(0.1), "0.1");
  EXPECT_EQ(PlainText(Value()), "");
}

}  // namespace
}  // namespace kv::client::formatter
