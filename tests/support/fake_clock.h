// A clock for tests: time stands still until the test or a Sleep moves it,
// and every Sleep is recorded instead of waited for.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "src/utils/clock.h"

namespace kv::test {

class FakeClock final : public Clock {
 public:
  // Starts at `start` on the wall clock; the monotonic clock starts at zero.
  explicit FakeClock(std::chrono::system_clock::time_point start =
                         std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));

  std::chrono::system_clock::time_point Now() const override;
  std::chrono::steady_clock::time_point Monotonic() const override;
  // Records `duration` and moves both clocks by it; returns at once.
  void Sleep(std::chrono::milliseconds duration) override;

  // Moves both clocks without recording a sleep.
  void Advance(std::chrono::milliseconds duration);
  // Every Sleep so far, in order.
  std::vector<std::chrono::milliseconds> Sleeps() const;

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point start_;
  std::chrono::milliseconds elapsed_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace kv::test
