// A file shared by copies of one upload request is sent at most once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sdk/core/temp_file.h"

namespace sdk {
namespace {

// Lets four threads race to call TakeAll on one File, in 20 rounds to vary the timing. One thread
// gets the whole payload, the other three get no value, and the file ends up closed. The counters
// are atomic and are read after the joins.
TEST(TempFileThreadsTest, ExactlyOneTakerGetsTheBytes) {
  for (int round = 0; round < 20; ++round) {
    auto created = File::CreateTemp("take");
    ASSERT_TRUE(created.has_value());
    ASSERT_FALSE(created->WriteAll("payload"));
    // Without this the taker would start at the end of the file.
    ASSERT_FALSE(created->Rewind());
    File file = std::move(*created);
    std::atomic<int> got{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        auto bytes = file.TakeAll();
        if (bytes && *bytes == "payload") ++got;
        if (!bytes) ++refused;
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(got.load(), 1);
    EXPECT_EQ(refused.load(), 3);
    EXPECT_FALSE(file.IsOpen());
    unlink(file.Name().c_str());
  }
}

}  // namespace
}  // namespace sdk
