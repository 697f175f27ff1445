#include "sdk/core/curl_address.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "sdk/core/ascii.h"
#include "sdk/core/curl_memory.h"

// The host is read in the form the transfer connects to (CURLU_PUNYCODE).
#if LIBCURL_VERSION_NUM < 0x075800
#error "libcurl 7.88 or later is needed"
#endif

namespace sdk::internal {
namespace {

// How every address is read: schemes libcurl may not know are read too (the
// scheme is judged here, in words of our own), and the path stays as it
// was built: no dot segments merged.
constexpr unsigned int kReadFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;

// One part of a read address, or libcurl's error code.
struct Part {
  std::string text;
  CURLUcode code = CURLUE_OK;
};

Part GetPart(CURLU* url, CURLUPart which, unsigned int flags) {
  char* value = nullptr;
  Part part;
  part.code = curl_url_get(url, which, &value, flags);
  if (part.code == CURLUE_OK && value) part.text = value;
  curl_free(value);
  return part;
}

// libcurl could not have the memory it asked for while it read the address.
Error OutOfMemory() { return Error::OutOfMemory("out of memory"); }

bool HasNonAscii(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The address as libcurl reads it (see ReadAddress).
Expected<CurlAddress> Read(std::string_view address) {
  CurlAddress read;
  read.url.reset(curl_url());
  if (!read.url) return Unexpected(OutOfMemory());
  if (CURLUcode code = curl_url_set(read.url.get(), CURLUPART_URL, std::string(address).c_str(), kReadFlags)) {
    return Unexpected(code == CURLUE_OUT_OF_MEMORY ? OutOfMemory() : Error(curl_url_strerror(code)));
  }
  // Each part read below may fail for want of memory: that is told as
  // itself, never as what a part that is not there would mean.
  const Part scheme = GetPart(read.url.get(), CURLUPART_SCHEME, 0);
  if (scheme.code == CURLUE_OUT_OF_MEMORY) return Unexpected(OutOfMemory());
  read.origin.scheme = AsciiLower(scheme.text);
  if (read.origin.scheme != "http" && read.origin.scheme != "https") {
    return Unexpected(Error("not an http or https address"));
  }
  // The host as the transfer connects to it: an international name in its
  // ASCII form, which libcurl may fail to make. libcurl 7.88 gives the code
  // of a failed allocation for that too: for an international name it is
  // taken for memory only when an allocation failed (ReadAddress).
  Part host = GetPart(read.url.get(), CURLUPART_HOST, CURLU_PUNYCODE);
  if (host.code != CURLUE_OK) {
    const Part as_written = GetPart(read.url.get(), CURLUPART_HOST, 0);
    if (as_written.code == CURLUE_OUT_OF_MEMORY) return Unexpected(OutOfMemory());
    if (HasNonAscii(as_written.text)) return Unexpected(Error("host name libcurl cannot convert to ASCII"));
    return Unexpected(host.code == CURLUE_OUT_OF_MEMORY ? OutOfMemory() : Error(curl_url_strerror(host.code)));
  }
  std::string_view name = host.text;
  if (name.starts_with('[') && name.ends_with(']')) name = name.substr(1, name.size() - 2);
  read.origin.host = AsciiLower(name);
  // libcurl takes port 0, which no server listens on.
  const Part port = GetPart(read.url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (port.code == CURLUE_OUT_OF_MEMORY) return Unexpected(OutOfMemory());
  const auto [end, ec] = std::from_chars(port.text.data(), port.text.data() + port.text.size(), read.origin.port);
  if (port.code != CURLUE_OK || ec != std::errc() || end != port.text.data() + port.text.size()) {
    return Unexpected(Error(port.code != CURLUE_OK ? curl_url_strerror(port.code) : "invalid port"));
  }
  if (read.origin.port < 1 || read.origin.port > 65535) {
    return Unexpected(Error("invalid port " + std::to_string(read.origin.port)));
  }
  return read;
}

}  // namespace

void CurlUrlFree::operator()(Curl_URL* url) const noexcept { curl_url_cleanup(url); }

Expected<CurlAddress> ReadAddress(std::string_view address) {
  // libcurl reads a C string: a NUL inside would end the address early.
  if (address.find('\0') != std::string_view::npos) return Unexpected(Error("NUL byte in the address"));
  StartTransportLibraries();
  // Any refusal after one of libcurl's allocations failed is taken for the
  // failed allocation's: a part it could not copy may read as one that is
  // not there.
  const CurlAllocationWatch watch;
  auto read = Read(address);
  if (!read && watch.Failed()) return Unexpected(OutOfMemory());
  return read;
}

}  // namespace sdk::internal
