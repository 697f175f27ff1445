/*
 * Supplies the device flow's real dependencies: the default HTTP client, the system's clocks and
 * the browser opener.
 */
#include "src/client/device_flow_seams.h"

#include <thread>

#include "src/client/device_flow_browser.h"

namespace kv::client {
namespace {

class SystemClock final : public DeviceFlowClock {
 public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
  // Steady time does not jump when the wall clock is set, so a lifetime measured with it keeps its
  // length.
  std::chrono::steady_clock::time_point Monotonic() const override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

DeviceFlowSeams DefaultDeviceFlowSeams() {
  return DeviceFlowSeams{
      .http = sdk::DefaultHttpClient(),
      .clock = std::make_shared<SystemClock>(),
      .open_browser = OpenInBrowser,
  };
}

}  // namespace kv::client
