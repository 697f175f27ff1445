// Opening the device flow's verification address in the user's browser.
#pragma once

#include <string>
#include <string_view>

namespace kv::client {

// Whether the address is an http or https address (scheme without regard to
// case): the only ones handed to the browser.
bool IsWebAddress(std::string_view address);

// Starts `xdg-open <address>` directly, without a shell, so nothing in the
// address is ever interpreted; its input and output go to /dev/null. Does not
// wait for it (a browser may stay in the foreground). Any failure is ignored.
void OpenInBrowser(const std::string& address);

}  // namespace kv::client
