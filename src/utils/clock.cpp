/*
 * Implements Clock on the standard library's clocks and a sleep that blocks the calling thread.
 */
#include "src/utils/clock.h"

#include <thread>

namespace kv {
namespace {

class RealClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point Monotonic() const override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

// Each call makes a new object; RealClock has no state, so separate ones are interchangeable.
std::shared_ptr<Clock> SystemClock() { return std::make_shared<RealClock>(); }

}  // namespace kv
