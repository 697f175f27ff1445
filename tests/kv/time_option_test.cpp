// Reading a point in time: the eight written forms, durations and phrases,
// with TZ=Europe/Berlin and now fixed at Wednesday 2023-07-12 15:30:45.25
// +02:00 unless a test says otherwise; and the text a time is sent as.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "src/utils/natural_time.h"
#include "tests/support/zone_scope.h"

namespace kv {
namespace {

using std::chrono::system_clock;

// The instant an RFC 3339 text names.
system_clock::time_point At(const std::string& rfc3339) {
  auto t = sdk::DateTime::Parse(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  if (!t) return {};
  return system_clock::time_point(std::chrono::seconds(t->unix_seconds) + std::chrono::nanoseconds(t->nanos));
}

// Runs the tests of this file in the Berlin zone and puts the process's zone
// back afterwards.
class BerlinTime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zone_.emplace("Europe/Berlin"); }
  static void TearDownTestSuite() { zone_.reset(); }

  // The result as RFC 3339 with its offset, or "error: <text>".
  static std::string Read(const std::string& text, const std::string& now = "2023-07-12T15:30:45.25+02:00") {
    auto time = ParseNaturalTime(text, At(now));
    if (!time) return "error: " + time.error().Text();
    auto written = time->Format();
    return written ? *written : "unwritable: " + written.error().Text();
  }

  static inline std::optional<kv::test::ZoneScope> zone_;
};

TEST_F(BerlinTime, WrittenForms) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      // 1: a weekday abbreviation in any case, never compared with the date
      {"Mon 2023-07-12 10:00:00", "2023-07-12T10:00:00+02:00"},
      {"wED 2023-07-12 10:00:00.5", "2023-07-12T10:00:00.5+02:00"},
      // 2: the local offset of that date
      {"2023-07-10 10:00:00", "2023-07-10T10:00:00+02:00"},
      {"2023-01-10 10:00:00", "2023-01-10T10:00:00+01:00"},
      {"2023-07-10 9:05:00", "2023-07-10T09:05:00+02:00"},
      {"2023-07-10 10:00:00.5", "2023-07-10T10:00:00.5+02:00"},
      {"2023-07-10 10:00:00.1234567891", "2023-07-10T10:00:00.123456789+02:00"},
      // a reading in the hour skipped in spring moves forward; one in the
      // hour repeated in autumn is the earlier instant
      {"2023-03-26 02:30:00", "2023-03-26T03:30:00+02:00"},
      {"2023-10-29 02:30:00", "2023-10-29T02:30:00+02:00"},
      // 3: zone abbreviations
      {"2023-07-10 10:00:00 GMT+3", "2023-07-10T10:00:00+03:00"},
      {"2023-07-10 10:00:00 GMT-11", "2023-07-10T10:00:00-11:00"},
      {"2023-07-10 10:00:00 UTC", "2023-07-10T10:00:00Z"},
      {"2023-07-10 10:00:00 CEST", "2023-07-10T10:00:00+02:00"},
      {"2023-07-10 10:00:00 CET", "2023-07-10T10:00:00+01:00"},
      {"2023-07-10 10:00:00 EST", "2023-07-10T10:00:00Z"},
      {"2023-07-10 10:00:00.25 PDT", "2023-07-10T10:00:00.25Z"},
      // 4: numeric offsets
      {"2023-07-10 10:00:00 +0200", "2023-07-10T10:00:00+02:00"},
      {"2023-07-10 10:00:00 -0330", "2023-07-10T10:00:00-03:30"},
      // 5 and 6: RFC 3339
      {"2023-07-10T10:00:00Z", "2023-07-10T10:00:00Z"},
      {"2023-07-10T10:00:00+05:30", "2023-07-10T10:00:00+05:30"},
      {"2023-07-10T10:00:00.123456789-03:30", "2023-07-10T10:00:00.123456789-03:30"},
      // 7: the date alone is local midnight
      {"2023-07-10", "2023-07-10T00:00:00+02:00"},
      {"2024-02-29", "2024-02-29T00:00:00+01:00"},
      {"9999-12-31 23:59:59", "9999-12-31T23:59:59+01:00"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      // 8: short dates and the century rule
      {"23-07-10", "2023-07-10T00:00:00+02:00"},
      {"68-12-31", "2068-12-31T00:00:00+01:00"},
      {"69-01-01", "1969-01-01T00:00:00+01:00"},
      {"70-01-01", "1970-01-01T00:00:00+01:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.want) << c.text;
}

TEST_F(BerlinTime, DurationsFromNow) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"-2h", "2023-07-12T13:30:45.25+02:00"},
      {"90m", "2023-07-12T17:00:45.25+02:00"},
      {"1h30m", "2023-07-12T17:00:45.25+02:00"},
      {"+1.5h", "2023-07-12T17:00:45.25+02:00"},
      {"-500ms", "2023-07-12T15:30:44.75+02:00"},
      {"-2us", "2023-07-12T15:30:45.249998+02:00"},
      {"-2\xC2\xB5s", "2023-07-12T15:30:45.249998+02:00"},
      {"-1s250ms", "2023-07-12T15:30:44+02:00"},
      {"0", "2023-07-12T15:30:45.25+02:00"},
      {"+0", "2023-07-12T15:30:45.25+02:00"},
      {"-0", "2023-07-12T15:30:45.25+02:00"},
      {"0s", "2023-07-12T15:30:45.25+02:00"},
      {"-0s", "2023-07-12T15:30:45.25+02:00"},
      // exact: the clock shows an hour less across the change to summer time
      {"-3000h", "2023-03-09T14:30:45.25+01:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.want) << c.text;
}

TEST_F(BerlinTime, PhrasesTowardsThePast) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"now", "2023-07-12T15:30:45.25+02:00"},
      {"Now", "2023-07-12T15:30:45.25+02:00"},
      {"today", "2023-07-12T00:00:00+02:00"},
      {"yesterday", "2023-07-11T00:00:00+02:00"},
      {"3 days ago", "2023-07-09T15:30:45.25+02:00"},
      {"1 day ago", "2023-07-11T15:30:45.25+02:00"},
      {"an hour ago", "2023-07-12T14:30:45.25+02:00"},
      {"90 minutes  ago", "2023-07-12T14:00:45.25+02:00"},
      {"10 seconds ago", "2023-07-12T15:30:35.25+02:00"},
      {"a week ago", "2023-07-05T15:30:45.25+02:00"},
      {"last week", "2023-07-05T15:30:45.25+02:00"},
      {"last month", "2023-06-12T15:30:45.25+02:00"},
      {"5 months ago", "2023-02-12T15:30:45.25+01:00"},
      {"2 years ago", "2021-07-12T15:30:45.25+02:00"},
      {"0 days ago", "2023-07-12T15:30:45.25+02:00"},
      // now is a Wednesday
      {"wednesday", "2023-07-12T00:00:00+02:00"},
      {"last wednesday", "2023-07-05T00:00:00+02:00"},
      {"monday", "2023-07-10T00:00:00+02:00"},
      {"Last Friday", "2023-07-07T00:00:00+02:00"},
      {"thursday", "2023-07-06T00:00:00+02:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.want) << c.text;
}

TEST_F(BerlinTime, CalendarStepsKeepTheClockTime) {
  // Across the change to summer time on 2023-03-26, a day back keeps 12:00
  // while 24 hours back shows 11:00.
  const std::string sunday_noon = "2023-03-26T12:00:00+02:00";
  EXPECT_EQ(Read("1 day ago", sunday_noon), "2023-03-25T12:00:00+01:00");
  EXPECT_EQ(Read("-24h", sunday_noon), "2023-03-25T11:00:00+01:00");
  EXPECT_EQ(Read("24 hours ago", sunday_noon), "2023-03-25T11:00:00+01:00");
  // A month back from the 31st ends on the last day of February.
  EXPECT_EQ(Read("1 month ago", "2023-03-31T12:00:00+02:00"), "2023-02-28T12:00:00+01:00");
  EXPECT_EQ(Read("a month ago", "2024-03-31T12:00:00+02:00"), "2024-02-29T12:00:00+01:00");
  EXPECT_EQ(Read("1 year ago", "2024-02-29T12:00:00+01:00"), "2023-02-28T12:00:00+01:00");
}

TEST_F(BerlinTime, Errors) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::string unknown = "error: not a date, a duration or a time phrase (such as \"3 days ago\")";
  const std::string future = "error: times in the future are not read: phrases count back from now";
  const std::string out_of_range = "error: time out of range (years 0 to 9999)";
  const Case cases[] = {
      // fields out of range
      {"2023-02-29", "error: day out of range"},
      {"2023-02-30", "error: day out of range"},
      {"2023-04-31 10:00:00", "error: day out of range"},
      {"2023-13-01", "error: month out of range"},
      {"23-00-10", "error: month out of range"},
      {"2023-07-10 24:00:00", "error: hour out of range"},
      {"2023-07-10 10:60:00", "error: minute out of range"},
      {"2023-07-10T10:00:60Z", "error: second out of range"},
      {"2023-07-10 10:00:00 +2400", "error: time zone offset out of range"},
      {"2023-07-10T10:00:00+05:60", "error: time zone offset out of range"},
      {"2023-07-10 10:00:00 GMT+24", "error: time zone offset out of range"},
      // in none of the forms
      {"2023-07-10T10:00:00", unknown},
      {"2023-7-10", unknown},
      {"2023-07-10 10:00", unknown},
      {"2023-07-10 10:00:00 +02:00", unknown},
      {"2023-07-10 10:00:00 cest", unknown},
      {"2023-07-10\n", unknown},
      {" 2023-07-10", unknown},
      {"", unknown},
      {"1d", unknown},
      {"1H", unknown},
      {"1h 30m", unknown},
      {"-", unknown},
      {"last days", unknown},
      {"-3 days ago", unknown},
      {"foo", unknown},
      // the future
      {"tomorrow", future},
      {"next monday", future},
      {"in 3 days", future},
      {"3 days from now", future},
      // overflow and results outside the years 0 to 9999
      {"9999999999h", "error: duration out of range"},
      {"-2562048h", "error: duration out of range"},
      {"10000 years ago", out_of_range},
      {"5000000 days ago", out_of_range},
      {"99999999999999999999 days ago", unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.want) << c.text;
  // The most negative duration still fits: 292 years back from 2023.
  auto earliest = ParseNaturalTime("-9223372036854775808ns", At("2023-07-12T15:30:45.25+02:00"));
  ASSERT_TRUE(earliest.has_value());
  EXPECT_EQ(earliest->unix_seconds, 1689168645 - 9223372037);
  EXPECT_EQ(earliest->nanos, 250000000 + 1000000000 - 854775808);
  EXPECT_EQ(Read("-9223372036854775809ns"), "error: duration out of range");
}

TEST_F(BerlinTime, NowAtTheEndsOfTheSystemClock) {
  // The lowest time_point lies 0.854775808 s past a whole second: its whole
  // seconds, in nanoseconds, are below what the clock's count can hold.
  const auto lowest = system_clock::time_point::min();
  const auto highest = system_clock::time_point::max();
  struct Case {
    system_clock::time_point now;
    std::string text;
    int64_t unix_seconds;
    int32_t nanos;
  } cases[] = {
      {lowest, "now", -9223372037, 145224192},
      {lowest + std::chrono::nanoseconds(854775807), "now", -9223372037, 999999999},
      {lowest + std::chrono::nanoseconds(854775808), "now", -9223372036, 0},
      {lowest, "-1s", -9223372038, 145224192},
      {lowest, "1 hour ago", -9223372037 - 3600, 145224192},
      {highest, "now", 9223372036, 854775807},
      {highest, "+1s", 9223372037, 854775807},
  };
  for (const auto& c : cases) {
    auto time = ParseNaturalTime(c.text, c.now);
    ASSERT_TRUE(time.has_value()) << c.text << ": " << time.error().Text();
    EXPECT_EQ(time->unix_seconds, c.unix_seconds) << c.text;
    EXPECT_EQ(time->nanos, c.nanos) << c.text;
  }
}

// A time is sent as RFC 3339 in whole seconds with its offset cut to whole
// minutes. Where the local offset has seconds (local mean time before the
// standard zones, or a TZ rule), the text sent must still read back as the
// same second, and a time it would carry out of the years 0 to 9999 is
// refused.
TEST(SentTime, ReadsBackAsTheSameSecondOrIsRefused) {
  const std::string refused = "refused";
  struct Case {
    const char* zone;
    std::string text;
    std::string sent;
  } cases[] = {
      // +00:53:28: the text's clock is 28 s behind the zone's.
      {"Europe/Berlin", "1890-06-01 12:00:00", "1890-06-01T11:59:32+00:53"},
      {"Europe/Berlin", "0000-01-01", refused},
      {"Europe/Berlin", "0000-01-01 00:00:27", refused},
      {"Europe/Berlin", "0000-01-01 00:00:28", "0000-01-01T00:00:00+00:53"},
      {"Europe/Berlin", "9999-12-31 23:59:59", "9999-12-31T23:59:59+01:00"},
      // +10:36:20
      {"Australia/Lord_Howe", "0000-01-01 00:00:19", refused},
      {"Australia/Lord_Howe", "0000-01-01 00:00:20", "0000-01-01T00:00:00+10:36"},
      // -00:25:21 for ever: the text's clock is 21 s ahead, at the top end.
      {"LMT0:25:21", "9999-12-31 23:59:38", "9999-12-31T23:59:59-00:25"},
      {"LMT0:25:21", "9999-12-31 23:59:39", refused},
      {"LMT0:25:21", "9999-12-31", "9999-12-31T00:00:21-00:25"},
      {"LMT0:25:21", "0000-01-01", "0000-01-01T00:00:21-00:25"},
      // Whole-minute offsets are sent as read.
      {"UTC", "0000-01-01", "0000-01-01T00:00:00Z"},
      {"UTC", "9999-12-31 23:59:59.9", "9999-12-31T23:59:59Z"},
  };
  const auto now = system_clock::time_point(std::chrono::seconds(1689168645));
  for (const auto& c : cases) {
    kv::test::ZoneScope zone(c.zone);
    auto time = ParseNaturalTime(c.text, now);
    if (c.sent == refused) {
      ASSERT_FALSE(time.has_value()) << c.zone << " " << c.text << ": " << time->FormatSeconds();
      EXPECT_TRUE(time.error().Text().starts_with("time out of range (years 0 to 9999)"))
          << c.zone << " " << c.text << ": " << time.error().Text();
      continue;
    }
    ASSERT_TRUE(time.has_value()) << c.zone << " " << c.text << ": " << time.error().Text();
    const std::string sent = time->FormatSeconds();
    EXPECT_EQ(sent, c.sent) << c.zone << " " << c.text;
    auto back = sdk::DateTime::Parse(sent);
    ASSERT_TRUE(back.has_value()) << sent;
    EXPECT_EQ(back->unix_seconds, time->unix_seconds) << sent;
  }
  kv::test::ZoneScope berlin("Europe/Berlin");
  auto year_zero = ParseNaturalTime("0000-01-01", now);
  ASSERT_FALSE(year_zero.has_value());
  EXPECT_EQ(year_zero.error().Text(),
            "time out of range (years 0 to 9999) once written with a whole-minute offset: "
            "-0001-12-31T23:59:32+00:53");
}

}  // namespace
}  // namespace kv
