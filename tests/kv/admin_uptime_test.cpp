/*
 * Checks the text UptimeText gives for a count of seconds, from zero through both signs to the
 * int64_t limits.
 */
#include "src/admin/uptime_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::admin {
namespace {

TEST(UptimeText, LeadingZeroUnitsLeftOutAndEveryCountFits) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {59, "59s"},
      {60, "1m0s"},
      {3600, "1h0m0s"},
      {3725, "1h2m5s"},
      {-59, "-59s"},
      {-3725, "-1h2m5s"},
      {std::numeric_limits<int64_t>::max(), "2562047788015215h30m7s"},
      {std::numeric_limits<int64_t>::min(), "-2562047788015215h30m8s"},
  };
  // 3725 is 3600 + 2 * 60 + 5, hence 1h2m5s; the minimum's magnitude exceeds the maximum by one,
  // hence 8s against 7s.
  for (const auto& c : cases) EXPECT_EQ(UptimeText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace kv::admin
