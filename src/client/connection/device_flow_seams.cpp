/*
 * Builds the seams of a real run, where polling waits and session expiry share the clock passed
 * in.
 */
#include "src/client/connection/device_flow_seams.h"

#include "src/client/connection/device_flow_browser.h"

namespace kv::client {

DeviceFlowSeams DefaultDeviceFlowSeams(std::shared_ptr<Clock> clock) {
  return DeviceFlowSeams{
      .http = sdk::DefaultHttpClient(),
      .clock = std::move(clock),
      .open_browser = OpenInBrowser,
  };
}

}  // namespace kv::client
