// What the device flow needs from the outside world, behind seams so that
// tests drive the polling with a fake clock and see the browser calls
// without starting anything.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sdk/core/http.h"
#include "src/utils/clock.h"

namespace kv::client {

// Opens an http or https address in the user's browser; failures are
// ignored.
using BrowserOpener = std::function<void(const std::string& address)>;

struct DeviceFlowSeams {
  // Sends the requests to the authorisation server.
  std::shared_ptr<sdk::HttpClient> http;
  // Polling waits and the expiry of stored sessions.
  std::shared_ptr<Clock> clock;
  BrowserOpener open_browser;
};

// The platform's default HTTP client (the extra roots of the configuration
// folder do not apply to the authorisation server), `clock` and
// OpenInBrowser.
DeviceFlowSeams DefaultDeviceFlowSeams(std::shared_ptr<Clock> clock);

}  // namespace kv::client
