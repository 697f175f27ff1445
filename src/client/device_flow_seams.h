// What the device flow needs from the outside world, behind seams so that
// tests drive the polling with a fake clock and see the browser calls
// without starting anything.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "sdk/core/http.h"

namespace kv::client {

class DeviceFlowClock {
 public:
  virtual ~DeviceFlowClock() = default;
  // Wall-clock time, for the expiry of a stored session.
  virtual std::chrono::system_clock::time_point Now() const = 0;
  // Monotonic time, for the lifetime of a device code while polling.
  virtual std::chrono::steady_clock::time_point Monotonic() const = 0;
  // Waits between two polls.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// Opens an http or https address in the user's browser; failures are
// ignored.
using BrowserOpener = std::function<void(const std::string& address)>;

struct DeviceFlowSeams {
  // Sends the requests to the authorisation server.
  std::shared_ptr<sdk::HttpClient> http;
  std::shared_ptr<DeviceFlowClock> clock;
  BrowserOpener open_browser;
};

// The platform's default HTTP client (the extra roots of the configuration
// folder do not apply to the authorisation server), the system clocks and
// OpenInBrowser.
DeviceFlowSeams DefaultDeviceFlowSeams();

}  // namespace kv::client
