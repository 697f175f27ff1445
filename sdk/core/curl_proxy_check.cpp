#include "sdk/core/curl_proxy_check.h"

#include <curl/curl.h>

#include <memory>

namespace sdk::internal {

std::optional<std::string> UnusableProxy(const std::string& proxy) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return "out of memory";
  // The flags libcurl parses a proxy address with.
  if (curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) !=
      CURLUE_OK) {
    return std::nullopt;
  }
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
    return std::string("its ") + p.name +
           (code == CURLUE_URLDECODE ? " holds an escaped control character" : " cannot be read");
  }
  return std::nullopt;
}

}  // namespace sdk::internal
