// The clock seam: wall-clock and monotonic time, and waiting. The program
// uses the system clock; tests pass a fake that moves only when told, so
// nothing in them sleeps.
#pragma once

#include <chrono>
#include <memory>

namespace kv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time: what a user means by "now", and expiry dates.
  virtual std::chrono::system_clock::time_point Now() const = 0;
  // Monotonic time, for intervals and deadlines.
  virtual std::chrono::steady_clock::time_point Monotonic() const = 0;
  // Waits for `duration`.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The system's clocks and a real sleep.
std::shared_ptr<Clock> SystemClock();

}  // namespace kv
