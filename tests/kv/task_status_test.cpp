// The status text of an execution's status bits, and when an execution is
// final.
#include <gtest/gtest.h>

#include "src/client/output/colors.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {
namespace {

// Feeds progress bits to GetTaskStatus and IsFinalStatus and compares the results, colour codes
// included. Several rules can fit one value: 0x2D contains the bits of 0xD, which alone is
// finalizing, but its 0x20 bit decides first and gives done.
TEST(TaskStatus, FirstMatchingRuleDecides) {
  struct Case {
    int32_t progress;
    std::string want;
  };
  const Case cases[] = {
      {0, "\x1b[2mnot_activated\x1b[0m"},
      {0x40, "\x1b[2munknown\x1b[0m"},
      {0x10, "\x1b[2munknown\x1b[0m"},
      {0x2, "\x1b[2munknown\x1b[0m"},
      {0x400, "\x1b[2munknown\x1b[0m"},
      {0x2A0, "\x1b[33mpaused\x1b[0m"},  // paused wins over stopped and finished
      {0xC0, "\x1b[41merror\x1b[0m"},
      {0x80, "\x1b[41mstopped_by_system\x1b[0m"},
      {0x1A0, "\x1b[41mstopped_by_system\x1b[0m"},
      {0x120, "\x1b[36mstopped_by_user\x1b[0m"},
      {0x60, "\x1b[43mfinished with warning\x1b[0m"},
      {0x20, "\x1b[32mdone\x1b[0m"},
      {0x2D, "\x1b[32mdone\x1b[0m"},
      {0xD, "\x1b[33mfinalizing\x1b[0m"},
      {0x5, "\x1b[33min progress\x1b[0m"},
      {0x1, "\x1b[33mcalculating\x1b[0m"},
      {0x41, "\x1b[33mcalculating\x1b[0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetTaskStatus(c.progress), c.want) << std::hex << c.progress;
}

// One final bit is enough, whatever else is set: 0x2A0 counts as final through 0x20 and 0x80
// although its text is paused, while 0x200 alone does not.
TEST(TaskStatus, FinalBits) {
  for (int32_t progress : {0x20, 0x80, 0x100, 0x60, 0xC0, 0x2A0}) EXPECT_TRUE(IsFinalStatus(progress)) << progress;
  for (int32_t progress : {0, 0x1, 0x4, 0x8, 0x40, 0x200, 0x10}) EXPECT_FALSE(IsFinalStatus(progress)) << progress;
  // The mask is 0x20, 0x80 and 0x100 together.
  EXPECT_EQ(kFinalStatusMask, 0x1A0);
}

}  // namespace
}  // namespace kv::tasks
