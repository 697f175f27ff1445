#include "sdk/core/http_proxy.h"

#include "sdk/core/ascii.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace sdk::internal {
namespace {

std::string_view Trim(std::string_view s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// A port number: digits only, 1 to 65535; 0 when invalid.
int ParsePort(std::string_view s) {
  if (s.empty() || s.size() > 5) return 0;
  int port = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

// Splits "host", "host:port", "[v6]", "[v6]:port" and a bare IPv6 address.
// The port is -1 when absent and 0 when present but invalid.
void SplitHostPort(std::string_view s, std::string_view& host, int& port) {
  port = -1;
  if (!s.empty() && s.front() == '[') {
    size_t close = s.find(']');
    if (close == std::string_view::npos) {
      host = s;
      return;
    }
    host = s.substr(1, close - 1);
    std::string_view rest = s.substr(close + 1);
    if (rest.empty() || rest == ":") return;
    port = rest.front() == ':' ? ParsePort(rest.substr(1)) : 0;
    return;
  }
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || s.find(':', colon + 1) != std::string_view::npos) {
    host = s;  // no port, or a bare IPv6 address
    return;
  }
  host = s.substr(0, colon);
  if (colon + 1 < s.size()) port = ParsePort(s.substr(colon + 1));
}

// Whether text can be a numeric IPv4 address in the classic forms: one to
// four parts, each decimal, octal (leading 0) or hexadecimal (0x).
bool LooksLikeClassicIpv4(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' ||
           c == '.';
  });
}

// The 16-byte form of an IPv4 or IPv6 address (IPv4 as IPv4-mapped IPv6).
// IPv4 is read in every form the resolver and the HTTP library accept as an
// address ("127.1", "2130706433", "0x7f.1", "0177.0.0.1"), so that a host is
// judged by the address it is actually sent to.
std::optional<std::array<unsigned char, 16>> ParseIp(std::string_view text) {
  std::string s(text);
  std::array<unsigned char, 16> bytes{};
  in_addr v4{};
  // inet_aton would also take trailing text after a blank: only digits,
  // hexadecimal letters and dots are handed to it.
  if (LooksLikeClassicIpv4(text) && inet_aton(s.c_str(), &v4) != 0) {
    bytes[10] = 0xff;
    bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &v4, 4);
    return bytes;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(bytes.data(), &v6, 16);
    return bytes;
  }
  return std::nullopt;
}

bool IsV4Mapped(const std::array<unsigned char, 16>& ip) {
  return std::all_of(ip.begin(), ip.begin() + 10, [](unsigned char b) { return b == 0; }) && ip[10] == 0xff &&
         ip[11] == 0xff;
}

// Whether one entry of the no-proxy list covers host:port.
bool NoProxyEntryMatches(std::string_view entry, std::string_view host, int port) {
  std::string_view entry_host;
  int entry_port = -1;
  SplitHostPort(entry, entry_host, entry_port);
  if (entry_port == 0 || entry_host.empty()) return false;
  if (entry_port > 0 && entry_port != port) return false;
  if (auto entry_ip = ParseIp(entry_host)) {
    auto host_ip = ParseIp(host);
    return host_ip && *host_ip == *entry_ip;
  }
  std::string domain(entry_host);
  if (domain.starts_with("*.")) domain.erase(0, 1);
  if (domain.starts_with(".")) return host.size() > domain.size() && host.ends_with(domain);
  return host == domain ||
         (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

bool NoProxyMatches(std::string_view list, std::string_view host, int port) {
  std::string lower = AsciiLower(list);
  std::string_view rest = lower;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view entry = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (entry == "*") return true;
    if (!entry.empty() && NoProxyEntryMatches(entry, host, port)) return true;
  }
  return false;
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  std::string lower = AsciiLower(host);
  if (lower == "localhost" || lower == "localhost.") return true;
  auto ip = ParseIp(lower);
  if (!ip) return false;
  if (IsV4Mapped(*ip)) return (*ip)[12] == 127;
  std::array<unsigned char, 16> loopback{};
  loopback[15] = 1;
  return *ip == loopback;
}

ProxyEnvironment ProxyEnvironment::Read(const std::function<std::optional<std::string>(const std::string&)>& getenv) {
  auto read = [&](const std::string& name) -> std::string {
    if (getenv) return getenv(name).value_or("");
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
  };
  auto first_set = [&](const std::string& upper, const std::string& lower) {
    NamedProxy proxy{read(upper), upper};
    if (proxy.address.empty()) proxy = {read(lower), lower};
    return proxy;
  };
  ProxyEnvironment env;
  env.https_proxy = first_set("HTTPS_PROXY", "https_proxy");
  env.http_proxy = first_set("HTTP_PROXY", "http_proxy");
  env.no_proxy = first_set("NO_PROXY", "no_proxy").address;
  return env;
}

NamedProxy ChooseProxy(const HttpOrigin& origin, const ProxyEnvironment& env) {
  const NamedProxy& proxy = origin.scheme == "https" ? env.https_proxy : env.http_proxy;
  if (proxy.address.empty() || IsLoopbackHost(origin.host)) return {};
  if (NoProxyMatches(env.no_proxy, AsciiLower(origin.host), origin.port)) return {};
  return proxy;
}

}  // namespace sdk::internal
