// The choice of a proxy for an address, from the proxy variables of the
// environment. Pure functions: the transport reads the variables once and
// decides per request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sdk::internal {

// The parts of an http or https address a connection depends on, as
// libcurl reads them (ReadAddress in curl_address.h).
struct HttpOrigin {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case, an IPv6 address without its brackets
  int port = 0;        // the default port of the scheme when the address has none
};

// localhost, 127.0.0.0/8 (in every numeric spelling the HTTP library takes
// as an address: "127.1", "2130706433", "0x7f.1", ...), ::1 and
// ::ffff:127.x.x.x.
bool IsLoopbackHost(std::string_view host);

// A proxy address and the variable it was read from ("HTTPS_PROXY",
// "http_proxy", ...), so that a message about it can name the variable.
struct NamedProxy {
  std::string address;  // "" for none
  std::string variable;
};

// The proxy variables: for each, the upper-case name wins over the lower-case
// one, and an empty value counts as unset.
struct ProxyEnvironment {
  NamedProxy https_proxy;  // HTTPS_PROXY, https_proxy
  NamedProxy http_proxy;   // HTTP_PROXY, http_proxy
  std::string no_proxy;    // NO_PROXY, no_proxy

  // Reads the variables through getenv; an empty getenv reads the process
  // environment.
  static ProxyEnvironment Read(const std::function<std::optional<std::string>(const std::string&)>& getenv);
};

// The proxy for a request to origin, with an empty address for a direct
// connection. https goes through https_proxy, http through http_proxy;
// loopback hosts and hosts matched by no_proxy are reached directly.
// no_proxy is a comma list of "*" (every host), host names and domains
// ("example.com" matches it and its subdomains, ".example.com" and
// "*.example.com" only the subdomains) and IP addresses, each optionally
// with ":port".
NamedProxy ChooseProxy(const HttpOrigin& origin, const ProxyEnvironment& env);

}  // namespace sdk::internal
