/*
 * Checks how DateTime moves between RFC 3339 text, calendar fields and its stored form:
 * unix_seconds for the instant, with nanos and offset_seconds beside it. Parse and FromCivil take
 * local time at an offset and store the UTC instant; Format and FormatSeconds add the offset back
 * to write local time. Parse and Format return an Expected that can hold an error, while
 * FormatSeconds gives a plain string even for years Format refuses. The tests share no state and
 * can run in any order.
 */
#include "sdk/core/date_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace sdk {
namespace {

TEST(DateTimeTest, ParseThenFormatGivesTheCanonicalText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"2020-01-02T03:04:05Z", "2020-01-02T03:04:05Z"},
      {"2020-01-02T03:04:05.500Z", "2020-01-02T03:04:05.5Z"},
      {"2020-01-02T03:04:05.000000000Z", "2020-01-02T03:04:05Z"},
      {"2020-01-02T03:04:05.000000001Z", "2020-01-02T03:04:05.000000001Z"},
      {"2020-01-02T03:04:05.123456789+05:30", "2020-01-02T03:04:05.123456789+05:30"},
      {"2020-01-02T03:04:05-08:00", "2020-01-02T03:04:05-08:00"},
      {"2020-01-02T03:04:05+00:00", "2020-01-02T03:04:05Z"},
      {"2020-02-29T23:59:59Z", "2020-02-29T23:59:59Z"},
      {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      {"0000-02-29T12:00:00Z", "0000-02-29T12:00:00Z"},
      {"9999-12-31T23:59:59.999999999-23:59", "9999-12-31T23:59:59.999999999-23:59"},
      {"1969-12-31T23:59:59.9Z", "1969-12-31T23:59:59.9Z"},
      // Any number of fraction digits; the first nine are kept.
      {"2023-07-10T10:00:00.1234567891234Z", "2023-07-10T10:00:00.123456789Z"},
      {"2023-07-10T10:00:00.0000000009+01:00", "2023-07-10T10:00:00+01:00"},
      {"2023-07-10T10:00:00.9999999999Z", "2023-07-10T10:00:00.999999999Z"},
  };
  for (const auto& c : cases) {
    Expected<DateTime> t = DateTime::Parse(c.in);
    // ASSERT rather than EXPECT, because the next step reads the value, which is absent after a
    // failed parse.
    ASSERT_TRUE(t.has_value()) << c.in << ": " << t.error().Text();
    Expected<std::string> text = t->Format();
    ASSERT_TRUE(text.has_value()) << c.in << ": " << text.error().Text();
    EXPECT_EQ(*text, c.out) << c.in;
  }
}

TEST(DateTimeTest, ParseGivesTheInstantAndTheOffset) {
  Expected<DateTime> t = DateTime::Parse("1970-01-01T05:30:00.25+05:30");
  ASSERT_TRUE(t.has_value());
  // Local 05:30:00 is 19800 seconds into the day, and taking off the 19800 of the offset leaves 0.
  EXPECT_EQ(t->unix_seconds, 0);
  EXPECT_EQ(t->nanos, 250000000);
  EXPECT_EQ(t->offset_seconds, 19800);

  t = DateTime::Parse("1969-12-31T23:59:59.5-00:01");
  ASSERT_TRUE(t.has_value());
  // The local time is second -1, and subtracting the offset of -60 gives 59. The fraction counts
  // forward from that second, also before 1970.
  EXPECT_EQ(t->unix_seconds, 59);
  EXPECT_EQ(t->offset_seconds, -60);
}

// The default value is the start of year 1 in UTC, not the Unix epoch, so its unix_seconds is far
// below zero.
TEST(DateTimeTest, DefaultIsTheZeroDateTime) {
  EXPECT_EQ(DateTime(), *DateTime::Parse("0001-01-01T00:00:00Z"));
  EXPECT_EQ(*DateTime().Format(), "0001-01-01T00:00:00Z");
}

TEST(DateTimeTest, EqualityComparesInstantAndOffset) {
  EXPECT_EQ(*DateTime::Parse("2020-01-01T00:00:00Z"), *DateTime::Parse("2020-01-01T00:00:00.0Z"));
  // Both texts name the same instant; only the offsets, 0 and 3600, make them unequal.
  EXPECT_NE(*DateTime::Parse("2020-01-01T00:00:00Z"), *DateTime::Parse("2020-01-01T01:00:00+01:00"));
}

TEST(DateTimeTest, ParseRefusesAnythingButStrictRfc3339) {
  const char* bad[] = {
      "",
      "2020-1-1T00:00:00Z",
      "2020-01-01",
      "2020-01-01T00:00:00",  // no offset
      "2020-01-01t00:00:00Z",
      "2020-01-01T00:00:00z",
      "2020-01-01 00:00:00Z",
      "2020-01-01T00:00Z",
      "10000-01-01T00:00:00Z",
      "-0001-01-01T00:00:00Z",
      "+2020-01-01T00:00:00Z",
      "2020-00-01T00:00:00Z",
      "2020-13-01T00:00:00Z",
      "2020-01-00T00:00:00Z",
      "2019-02-29T00:00:00Z",
      "1900-02-29T00:00:00Z",
      "2020-04-31T00:00:00Z",
      "2020-01-01T24:00:00Z",
      "2020-01-01T00:60:00Z",
      "2020-01-01T00:00:60Z",
      "2020-01-01T00:00:00.Z",
      "2020-01-01T00:00:00.1234567890",
      "2020-01-01T00:00:00.12345678901x",
      "2020-01-01T00:00:00,5Z",
      "2020-01-01T00:00:00+24:00",
      "2020-01-01T00:00:00+05:60",
      "2020-01-01T00:00:00+0530",
      "2020-01-01T00:00:00+05",
      "2020-01-01T00:00:00Z ",
      " 2020-01-01T00:00:00Z",
      "2020-01-01T00:00:00ZZ",
      "2020-01-01T0a:00:00Z",
  };
  for (const char* text : bad) {
    Expected<DateTime> t = DateTime::Parse(text);
    EXPECT_FALSE(t.has_value()) << '"' << text << "\" parsed";
    if (!t) {
      // The error has to quote the whole refused text, so a caller can see which input was wrong.
      EXPECT_NE(t.error().Text().find(text), std::string::npos) << t.error().Text();
    }
  }
}

TEST(DateTimeTest, FormatFailsForYearsOutsideFourDigits) {
  const DateTime cases[] = {
      DateTime::FromCivil(10000, 1, 1),
      DateTime::FromCivil(-1, 12, 31, 23, 59, 59),
      // The local year counts: 9999-12-31T23:00Z is in year 10000 at +01:00.
      DateTime::FromCivil(10000, 1, 1, 0, 0, 0, 0, 3600),
  };
  for (const DateTime& t : cases) {
    Expected<std::string> text = t.Format();
    ASSERT_FALSE(text.has_value()) << *text;
    EXPECT_EQ(text.error().Text(), "year outside of range [0,9999]");
  }
  // The same instant as the last case above, but at offset 0 its local year is still 9999, so it
  // can be written.
  EXPECT_EQ(*DateTime::FromCivil(9999, 12, 31, 23, 0, 0, 0, 0).Format(), "9999-12-31T23:00:00Z");
}

TEST(DateTimeTest, ALongFractionKeepsItsFirstNineDigits) {
  // The offset must still be found behind ten thousand surplus digits, and those must not overflow
  // or alter nanos.
  const std::string text = "2020-01-01T00:00:00.123456789" + std::string(10000, '7') + "-05:00";
  Expected<DateTime> t = DateTime::Parse(text);
  ASSERT_TRUE(t.has_value()) << t.error().Text();
  EXPECT_EQ(t->nanos, 123456789);
  EXPECT_EQ(t->offset_seconds, -18000);
}

// Hand-built values at the ends of every field's range: writing is defined
// for all of them (a year outside 0..9999 fails, never wraps into range).
TEST(DateTimeTest, FormatIsDefinedForEverySecondCount) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // These counts lie within a day of the int64_t limits, so adding an offset of 86340 to kMax, or
  // -86340 to kMin, would overflow plain 64-bit arithmetic. The largest nanos, 2147483647, holds
  // two whole seconds more to carry.
  for (int64_t seconds : {kMin, kMin + 1, kMin + 86399, kMax, kMax - 1, kMax - 86399}) {
    for (int32_t nanos : {0, 999999999, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
      for (int32_t offset : {0, 86340, -86340}) {
        DateTime t;
        t.unix_seconds = seconds;
        t.nanos = nanos;
        t.offset_seconds = offset;
        Expected<std::string> text = t.Format();
        ASSERT_FALSE(text.has_value()) << seconds << " " << nanos << " " << offset << ": " << *text;
        EXPECT_EQ(text.error().Text(), "year outside of range [0,9999]");
        EXPECT_FALSE(t.FormatSeconds().empty());
      }
    }
  }
  DateTime last;
  last.unix_seconds = DateTime::FromCivil(9999, 12, 31, 23, 59, 59).unix_seconds;
  last.nanos = 999999999;
  EXPECT_EQ(*last.Format(), "9999-12-31T23:59:59.999999999Z");
  last.nanos = 1000000000;  // carries into year 10000
  EXPECT_FALSE(last.Format().has_value());
}

TEST(DateTimeTest, FormatFailsForOffsetsItCannotWrite) {
  DateTime t;
  // The epoch keeps the year well in range, so a failure below can only come from the offset.
  t.unix_seconds = 0;
  // 86400 would be 24:00, one minute past the largest offset, and 3601 leaves a second that hours
  // and minutes cannot express.
  for (int32_t offset : {86400, -86400, 100000, 3601}) {
    t.offset_seconds = offset;
    EXPECT_FALSE(t.Format().has_value()) << offset;
  }
  t.offset_seconds = 86340;  // +23:59
  EXPECT_EQ(*t.Format(), "1970-01-01T23:59:00+23:59");
}

TEST(DateTimeTest, FromCivilCarriesOverflowingFields) {
  // January 32 is February 1, and hour 25 moves on to 01:00 the day after.
  EXPECT_EQ(*DateTime::FromCivil(2021, 1, 32, 25, 0, 0).Format(), "2021-02-02T01:00:00Z");
  EXPECT_EQ(*DateTime::FromCivil(2021, 3, 1, 0, 0, -1).Format(), "2021-02-28T23:59:59Z");
  EXPECT_EQ(DateTime::FromCivil(1970, 1, 1).unix_seconds, 0);
  EXPECT_EQ(DateTime::FromCivil(1, 1, 1), DateTime());
}

TEST(DateTimeTest, FormatSecondsDropsTheFraction) {
  // The fraction is cut, not rounded: .999 leaves the second at 05.
  EXPECT_EQ(DateTime::Parse("2020-01-02T03:04:05.999+05:30")->FormatSeconds(), "2020-01-02T03:04:05+05:30");
  EXPECT_EQ(DateTime::Parse("2020-01-02T03:04:05Z")->FormatSeconds(), "2020-01-02T03:04:05Z");
  EXPECT_EQ(DateTime().FormatSeconds(), "0001-01-01T00:00:00Z");
  // Format fails for this year; FormatSeconds writes it with five digits, which Parse would
  // refuse.
  EXPECT_EQ(DateTime::FromCivil(10000, 1, 1).FormatSeconds(), "10000-01-01T00:00:00Z");
}

}  // namespace
}  // namespace sdk
