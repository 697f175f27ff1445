// A request's address as libcurl reads it. The check of a server address
// before any request (CheckSendableAddress) and the transport both read
// addresses here, with the one set of flags, so the check refuses exactly
// what a transfer would; the transport then hands libcurl the address as it
// was read here (CURLOPT_CURLU), never for a second reading of its own.
#pragma once

#include <memory>
#include <string_view>

#include "sdk/core/error.h"
#include "sdk/core/http_proxy.h"

struct Curl_URL;  // libcurl's CURLU

namespace sdk::internal {

struct CurlUrlFree {
  void operator()(Curl_URL* url) const noexcept;
};

struct CurlAddress {
  // libcurl's reading of the address, for CURLOPT_CURLU.
  std::unique_ptr<Curl_URL, CurlUrlFree> url;
  // The host libcurl connects to (numeric IPv4 spellings in their usual
  // form, an IPv6 address without its brackets and zone, lower case), the
  // scheme and the port (the scheme's own when the address has none).
  HttpOrigin origin;
};

// `address` as a transfer reads it, or why a transfer would not send it:
// libcurl's reason when its parser refuses the address or cannot give the
// host in the form it connects to (an international name it cannot
// convert), or a scheme other than http and https, or port 0. The error's
// text is the reason alone, for the caller to say which address it is.
// Memory libcurl could not have while it read the address (also for a part
// that would then read as missing) gives "out of memory", which
// IsOutOfMemory tells.
Expected<CurlAddress> ReadAddress(std::string_view address);

}  // namespace sdk::internal
