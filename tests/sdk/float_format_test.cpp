/*
 * Pins the text form of floats at both widths: the shortest digits that still identify the value,
 * in plain notation from 0.000001 up to below 1e21 and with an exponent outside that range. Tables
 * fix chosen values, then a sweep parses the float32 texts back. Values with no JSON number form
 * must give an error instead of text.
 */
#include "sdk/core/float_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sdk {
namespace {

// Two rows depend on float precision: 16777217 is 2^24 + 1, which a float can't hold, so the
// literal is already 16777216. And 1e-6f lies slightly below 0.000001 when widened to double, yet
// must still print in plain notation.
TEST(FloatFormatTest, Float32ShortestForm) {
  const struct {
    float v;
    const char* text;
  } cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {0.1f, "0.1"},
      {1.5f, "1.5"},
      {-2.0f, "-2"},
      {123456.789f, "123456.79"},
      {1e-6f, "0.000001"},
      {1.25e-6f, "0.00000125"},
      {1e-7f, "1e-7"},
      {-2.5e-10f, "-2.5e-10"},
      {1e-45f, "1e-45"},
      {1e20f, "100000000000000000000"},
      {16777217.0f, "16777216"},
      {1e21f, "1e+21"},
      {3.4028235e38f, "3.4028235e+38"},
  };
  for (const auto& c : cases) {
    Expected<std::string> text = FormatFloat32(c.v);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
}

TEST(FloatFormatTest, Float64ShortestForm) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {123456789012345680.0, "123456789012345680"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {5e-324, "5e-324"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    Expected<std::string> text = FormatFloat64(c.v);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
}

TEST(FloatFormatTest, NaNAndInfinitiesFail) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float v : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
    EXPECT_FALSE(FormatFloat32(v).has_value());
    EXPECT_FALSE(FormatFloat64(v).has_value());
  }
  EXPECT_EQ(FormatFloat32(-inf).error().Text(), "json: unsupported value: -Inf");
  // A failed append must leave what the caller had already gathered untouched.
  std::string out = "x";
  EXPECT_FALSE(AppendFloat64(out, std::nan("")));
  EXPECT_EQ(out, "x");
}

// Every text reads back to the very same float, over a spread of bit patterns.
TEST(FloatFormatTest, Float32TextsReadBackExactly) {
  // Runs from the smallest subnormal to just below infinity's pattern, 0x7F800000. The odd step
  // changes low mantissa bits along with the exponent.
  for (uint64_t bits = 1; bits < 0x7F800000u; bits += 0x10007) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      const float v = std::bit_cast<float>(static_cast<uint32_t>(bits) | sign);
      const std::string text = *FormatFloat32(v);
      float back = 0;
      const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
      ASSERT_TRUE(res.ec == std::errc() && res.ptr == text.data() + text.size()) << text;
      // Comparing bits rather than values also catches a lost sign or a neighbouring float.
      ASSERT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(v)) << text;
    }
  }
}

}  // namespace
}  // namespace sdk
