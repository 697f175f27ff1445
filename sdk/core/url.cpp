#include "sdk/core/url.h"

#include "sdk/core/ascii.h"

#include <cctype>

namespace sdk {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Decodes a query component ("+" is a blank); false on a bad escape.
bool QueryUnescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      if (i + 2 >= s.size()) return false;
      int hi = HexDigitValue(s[i + 1]), lo = HexDigitValue(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return true;
}

bool ValidEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || HexDigitValue(s[i + 1]) < 0 || HexDigitValue(s[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

// Characters that may stand in a path as they are (RFC 3986 pchar, "/" and
// "%" of an existing escape).
bool PathByteAllowed(unsigned char c) {
  if (IsUnreserved(c)) return true;
  switch (c) {
    case '/':
    case '%':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Redacted(std::string_view address) {
  size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::string(address);
  size_t authority = scheme_end + 3;
  size_t authority_end = address.find_first_of("/?#", authority);
  if (authority_end == std::string_view::npos) authority_end = address.size();
  size_t at = address.rfind('@', authority_end);
  if (at == std::string_view::npos || at < authority) return std::string(address);
  size_t colon = address.find(':', authority);
  if (colon == std::string_view::npos || colon > at) return std::string(address);
  return std::string(address.substr(0, colon + 1)) + "xxxxx" + std::string(address.substr(at));
}

Status CheckServerAddress(std::string_view address) {
  const size_t at = address.find_first_of("?#");
  if (at == std::string_view::npos) return std::nullopt;
  const bool query = address[at] == '?';
  const std::string_view part = address.substr(at, query ? address.find('#', at) - at : std::string_view::npos);
  return Error("parse \"" + Redacted(address) + "\": " + (query ? "query" : "fragment") + " \"" + std::string(part) +
               "\" not allowed in a server address");
}

std::string RedactedText(std::string_view text) {
  constexpr std::string_view kSchemeEnd = "://";
  std::string out;
  out.reserve(text.size());
  size_t begin = 0;
  bool after_scheme = false;
  while (true) {
    const size_t mark = text.find(kSchemeEnd, begin);
    const bool last = mark == std::string_view::npos;
    const std::string_view piece = text.substr(begin, last ? std::string_view::npos : mark - begin);
    const size_t at = piece.rfind('@');
    size_t colon = std::string_view::npos;
    size_t masked_end = piece.size();
    if (at != std::string_view::npos) {
      colon = piece.find(':');
      masked_end = at;
    } else if (last && after_scheme) {
      // A text cut inside an address's user information: no '@' follows.
      // The address's first ':' outside an IPv6 host's brackets, before its
      // path, starts a password unless a port follows it.
      const size_t host_end = piece.find_first_of("/?#");
      const std::string_view host = piece.substr(0, host_end);
      const size_t bracket = host.starts_with('[') ? host.find(']') : 0;
      colon = bracket == std::string_view::npos ? bracket : host.find(':', bracket);
      if (colon != std::string_view::npos) {
        size_t digits = colon + 1;
        while (digits < piece.size() && std::isdigit(static_cast<unsigned char>(piece[digits]))) ++digits;
        const bool port =
            digits > colon + 1 && (digits == piece.size() || !std::isalnum(static_cast<unsigned char>(piece[digits])));
        if (port) colon = std::string_view::npos;
      }
    }
    if (colon != std::string_view::npos && colon < masked_end) {
      out.append(piece.substr(0, colon + 1)).append("xxxxx").append(piece.substr(masked_end));
    } else {
      out.append(piece);
    }
    if (last) return out;
    out.append(kSchemeEnd);
    begin = mark + kSchemeEnd.size();
    after_scheme = true;
  }
}

}  // namespace sdk

namespace sdk::internal {

Expected<Url> ParseUrl(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return Unexpected(Error("parse \"" + Redacted(text) + "\": " + std::string(why)));
  };
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return fail("invalid control character in URL");
  }
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return fail("missing protocol scheme");
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = text[i];
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return fail(i == 0 ? "missing protocol scheme" : "first path segment in URL cannot contain colon");
  }
  Url url;
  url.scheme = AsciiLower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    url.has_query = true;
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with("//")) return fail("address without host");
  rest.remove_prefix(2);
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  url.host = std::string(authority);
  // A port, when given, is all digits.
  size_t bracket = authority.rfind(']');
  size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
    for (char c : authority.substr(port_colon + 1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return fail("invalid port");
    }
  }
  for (char c : authority) {
    if (c == ' ') return fail("invalid character \" \" in host name");
  }
  if (!ValidEscapes(url.path) || !ValidEscapes(authority)) return fail("invalid URL escape");
  return url;
}

std::string Url::String() const {
  std::string out = scheme + "://";
  if (!userinfo.empty()) out += userinfo + "@";
  out += host;
  for (unsigned char c : path) {
    if (PathByteAllowed(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  if (has_query && !query.empty()) out += "?" + query;
  return out;
}

}  // namespace sdk::internal

namespace sdk {

QueryValues ParseQuery(std::string_view query) {
  QueryValues values;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    std::string key, value;
    if (!QueryUnescape(pair.substr(0, eq), key)) continue;
    if (eq != std::string_view::npos && !QueryUnescape(pair.substr(eq + 1), value)) continue;
    values[key].push_back(value);
  }
  return values;
}

std::string EncodeQuery(const QueryValues& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    for (const auto& value : list) {
      if (!out.empty()) out += '&';
      out += QueryEscape(key);
      out += '=';
      out += QueryEscape(value);
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace sdk

namespace sdk::internal {

std::string PathEscape(std::string_view segment) {
  if (segment == ".") return "%2E";
  if (segment == "..") return "%2E%2E";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    bool keep = IsUnreserved(c) || c == ':' || c == '&' || c == '=' || c == '+' || c == '$' || c == '@';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace sdk::internal
