// Whether libcurl will use a proxy address or leave it aside. libcurl reads
// a proxy's user name and password percent-decoded and, where that fails
// (an escaped control character such as "%00" or "%0A"), goes on without
// the proxy and connects directly, without an error. The transport asks
// first, through libcurl's own address parser, and fails the call instead.
#pragma once

#include <optional>
#include <string>

#include "sdk/core/error.h"

namespace sdk::internal {

// Why libcurl would leave the proxy aside without failing ("its password
// holds an escaped control character"), or nothing. An address libcurl
// cannot parse at all is not judged here: libcurl fails the transfer for it
// on its own. Memory libcurl could not have while it read the address gives
// an error that says "out of memory" and that IsOutOfMemory tells.
std::optional<Error> UnusableProxy(const std::string& proxy);

}  // namespace sdk::internal
