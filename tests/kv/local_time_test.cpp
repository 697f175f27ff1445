// Local-time layouts with fixed English month names and the zone's
// abbreviation, and the object-id reader.
#include <gtest/gtest.h>

#include <string>

#include "sdk/core/date_time.h"
#include "src/utils/local_time.h"
#include "src/utils/object_id.h"
#include "tests/support/zone_scope.h"

namespace kv {
namespace {

using kv::test::ZoneScope;

TEST(LocalTime, LayoutsInTheLocalZone) {
  const int64_t instant = 0x64AD5F1B;  // 2023-07-11 13:54:35 UTC
  {
    ZoneScope zone("Europe/Berlin");
    EXPECT_EQ(LocalTimeToMinute(instant), "11 Jul 23 15:54 CEST");
    EXPECT_EQ(LocalTimeToSecond(instant), "11 Jul 23 15:54:35 CEST");
    // Winter time, a single-digit day.
    EXPECT_EQ(LocalTimeToSecond(sdk::DateTime::FromCivil(2024, 1, 5, 23, 30, 9).unix_seconds),
              "06 Jan 24 00:30:09 CET");
  }
  {
    ZoneScope zone("UTC");
    EXPECT_EQ(LocalTimeToMinute(instant), "11 Jul 23 13:54 UTC");
    EXPECT_EQ(LocalTimeToMinute(0), "01 Jan 70 00:00 UTC");
    // The zero date-time of year 1.
    EXPECT_EQ(LocalTimeToSecond(sdk::DateTime::kZeroUnixSeconds), "01 Jan 01 00:00:00 UTC");
  }
  {
    ZoneScope zone("America/New_York");
    EXPECT_EQ(LocalTimeToMinute(0), "31 Dec 69 19:00 EST");
  }
}

TEST(LocalTime, MonthNamesIgnoreTheLocale) {
  const std::string months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(EnglishMonthAbbreviation(m), months[m - 1]);
  EXPECT_EQ(EnglishMonthAbbreviation(0), "???");
  EXPECT_EQ(EnglishMonthAbbreviation(13), "???");
}

TEST(ObjectId, ReadsTwentyFourHexDigits) {
  struct Case {
    std::string text;
    bool valid;
    std::string hex;
    uint32_t seconds;
  };
  const Case cases[] = {
      {"64ad5f1b0000000000000001", true, "64ad5f1b0000000000000001", 0x64AD5F1B},
      {"64AD5F1BABCDEF0123456789", true, "64ad5f1babcdef0123456789", 0x64AD5F1B},
      {"000000000000000000000000", true, "000000000000000000000000", 0},
      // The time is unsigned: a first byte above 0x7f is after 2038.
      {"ffffffff0000000000000000", true, "ffffffff0000000000000000", 0xFFFFFFFF},
      {"64ad5f1b000000000000000", false, "", 0},    // 23
      {"64ad5f1b00000000000000011", false, "", 0},  // 25
      {"64ad5f1b00000000000000g1", false, "", 0},
      {"64ad5f1b 0000000000000001", false, "", 0},
      {"abc", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    const auto id = ObjectId::Parse(c.text);
    EXPECT_EQ(id.has_value(), c.valid) << c.text;
    EXPECT_EQ(IsObjectId(c.text), c.valid) << c.text;
    if (!id) continue;
    EXPECT_EQ(id->Hex(), c.hex);
    EXPECT_EQ(id->CreationSeconds(), c.seconds);
  }
  EXPECT_EQ(ObjectId().Hex(), "000000000000000000000000");
}

}  // namespace
}  // namespace kv
