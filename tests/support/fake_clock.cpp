/*
 * Derives both clocks from one elapsed counter under a mutex, so wall and monotonic time move by
 * the same amount. Sleep and Advance push the counter on, and the overshoot and the pace change
 * only what later sleeps do.
 */
#include "tests/support/fake_clock.h"

#include <thread>

namespace kv::test {

FakeClock::FakeClock(std::chrono::system_clock::time_point start) : start_(start) {}

std::chrono::system_clock::time_point FakeClock::Now() const {
  std::lock_guard lock(mutex_);
  return start_ + elapsed_;
}

std::chrono::steady_clock::time_point FakeClock::Monotonic() const {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::time_point(elapsed_);
}

void FakeClock::Sleep(std::chrono::milliseconds duration) {
  int divisor = 0;
  {
    std::lock_guard lock(mutex_);
    divisor = pace_divisor_;
  }
  // The real wait holds no lock, so other threads read the clock meanwhile.
  if (divisor > 0) {
    // The division is in whole milliseconds: with divisor 1000, a sleep of 2000 ms waits 2 ms and
    // one of 500 ms waits 0, each plus the 10 µs.
    std::this_thread::sleep_for(duration / divisor + std::chrono::microseconds(10));
  }
  std::lock_guard lock(mutex_);
  // The clock moves only after the real wait. With an overshoot of 5 ms, a sleep of 100 ms is
  // recorded as 100 and moves time by 105.
  sleeps_.push_back(duration);
  elapsed_ += duration + overshoot_;
}

void FakeClock::Advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  elapsed_ += duration;
}

std::vector<std::chrono::milliseconds> FakeClock::Sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

std::chrono::milliseconds FakeClock::Elapsed() const {
  std::lock_guard lock(mutex_);
  return elapsed_;
}

void FakeClock::SetOvershoot(std::chrono::milliseconds overshoot) {
  std::lock_guard lock(mutex_);
  overshoot_ = overshoot;
}

void FakeClock::SetRealPace(int divisor) {
  std::lock_guard lock(mutex_);
  pace_divisor_ = divisor;
}

}  // namespace kv::test
