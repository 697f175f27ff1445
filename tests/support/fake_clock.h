// A clock for tests: time stands still until the test or a Sleep moves it,
// and every Sleep is recorded instead of waited for. Safe to share between
// threads.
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
  // Records `duration` and moves both clocks by it (and by the overshoot);
  // returns at once unless a real pace is set.
  void Sleep(std::chrono::milliseconds duration) override;

  // Moves both clocks without recording a sleep.
  void Advance(std::chrono::milliseconds duration);
  // Every Sleep so far, in order, as asked.
  std::vector<std::chrono::milliseconds> Sleeps() const;
  // The time the clocks moved since the start.
  std::chrono::milliseconds Elapsed() const;

  // From now on each Sleep moves the clocks this much further than asked,
  // as real sleeps may.
  void SetOvershoot(std::chrono::milliseconds overshoot);
  // From now on each Sleep also waits for real: its duration divided by
  // `divisor`, plus 10 µs. Threads that meet then really run side by side
  // while the test stays short (1000: a second of clock time per real
  // millisecond). 0 waits nothing.
  void SetRealPace(int divisor);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point start_;
  std::chrono::milliseconds elapsed_{0};
  std::chrono::milliseconds overshoot_{0};
  int pace_divisor_ = 0;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace kv::test
