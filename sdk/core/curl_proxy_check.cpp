#include "sdk/core/curl_proxy_check.h"

#include <curl/curl.h>

#include <memory>

#include "sdk/core/curl_memory.h"

namespace sdk::internal {
namespace {

std::optional<Error> Unusable(const std::string& proxy) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return Error::OutOfMemory("out of memory");
  // The flags libcurl parses a proxy address with.
  const CURLUcode read =
      curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
  if (read == CURLUE_OUT_OF_MEMORY) return Error::OutOfMemory("out of memory");
  if (read != CURLUE_OK) return std::nullopt;
  const struct {
    CURLUPart part;
    CURLUcode absent;
    const char* name;
  } parts[] = {
      {CURLUPART_USER, CURLUE_NO_USER, "user name"},
      {CURLUPART_PASSWORD, CURLUE_NO_PASSWORD, "password"},
  };
  for (const auto& p : parts) {
    char* value = nullptr;
    const CURLUcode code = curl_url_get(url.get(), p.part, &value, CURLU_URLDECODE);
    curl_free(value);
    if (code == CURLUE_OK || code == p.absent) continue;
    if (code == CURLUE_OUT_OF_MEMORY) return Error::OutOfMemory("out of memory");
    return Error(std::string("its ") + p.name +
                 (code == CURLUE_URLDECODE ? " holds an escaped control character" : " cannot be read"));
  }
  return std::nullopt;
}

}  // namespace

std::optional<Error> UnusableProxy(const std::string& proxy) {
  StartTransportLibraries();
  // A refusal after one of libcurl's allocations failed is the failed
  // allocation's: a part it could not copy may read as one it cannot read.
  const CurlAllocationWatch watch;
  std::optional<Error> why = Unusable(proxy);
  if (why && watch.Failed()) return Error::OutOfMemory("out of memory");
  return why;
}

}  // namespace sdk::internal
