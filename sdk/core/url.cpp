#include "sdk/core/url.h"

#include "sdk/core/ascii.h"
#include "sdk/core/curl_address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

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

// A character of a scheme: a letter, and after the first also a digit, '+',
// '-' or '.'.
bool IsSchemeChar(char ch, bool first) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return std::isalpha(c) || (!first && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
}

// Whether an address with no "//" after its first ':' is a host (or a
// user) without its scheme, the most likely slip, rather than a scheme
// without its host: "host:8750", "host:8750/base" or "user:password@host".
// What stands before the ':' is then no scheme, though its characters may
// be a scheme's. http and https are schemes whatever follows them
// ("http:/host" has no host).
bool WithoutScheme(std::string_view scheme, std::string_view rest) {
  if (scheme == "http" || scheme == "https") return false;
  if (rest.find('@') != std::string_view::npos) return true;
  const std::string_view port = rest.substr(0, rest.find('/'));
  return !port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos;
}

// Where an address's user information starts: after its scheme's "://", or
// at the address's start when it has no scheme (a "://" after text that
// cannot be a scheme is part of a password).
size_t UserInfoStart(std::string_view address) {
  const size_t mark = address.find("://");
  if (mark == std::string_view::npos || mark == 0) return 0;
  for (size_t i = 0; i < mark; ++i) {
    if (!IsSchemeChar(address[i], i == 0)) return 0;
  }
  return mark + 3;
}

// Where an address's password lies: from the first ':' of its user
// information to the last '@' of the address. Everything up to that '@'
// counts as user information, whatever it holds ('/', '?', '#', "://"), so
// a password with such characters is still found whole. An address with a
// scheme and no '@' may be cut short inside its password (or written
// without its host): the first ':' of its host, outside an IPv6 address's
// brackets, starts a password that runs to the end unless a port follows it.
struct PasswordSpan {
  size_t begin = 0;
  size_t end = 0;
};

// Where the password of an address cut short starts in `rest`, the address
// after its scheme's "://" (its host first): the ':' before it; npos when
// its host has no ':' that starts a password. A raw '"' stands in no host:
// it closes an address quoted in a message. A ':' followed by a port, or
// by nothing (a ':' that ends the address), hides nothing.
size_t HostPasswordColon(std::string_view rest) {
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#\""));
  const size_t bracket = host.starts_with('[') ? host.find(']') : 0;
  if (bracket == std::string_view::npos) return std::string_view::npos;
  const size_t colon = host.find(':', bracket);
  if (colon == std::string_view::npos || colon + 1 == rest.size()) return std::string_view::npos;
  size_t digits = colon + 1;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  const bool port =
      digits > colon + 1 && (digits == rest.size() || !std::isalnum(static_cast<unsigned char>(rest[digits])));
  return port ? std::string_view::npos : colon;
}

// Where the password of an address with a scheme and no '@' starts, as the
// ':' before it; npos when there is none to hide.
size_t CutPasswordColon(std::string_view address) {
  const size_t start = UserInfoStart(address);
  if (start == 0) return std::string_view::npos;
  const size_t colon = HostPasswordColon(address.substr(start));
  return colon == std::string_view::npos ? colon : start + colon;
}

std::optional<PasswordSpan> FindPassword(std::string_view address) {
  if (const size_t at = address.rfind('@'); at != std::string_view::npos) {
    // A raw '?' or '#' before the '@' is most likely in a password or a
    // token given as the user's name: what follows it is hidden as a
    // password is, as CheckServerAddress's refusal hides it.
    const size_t colon = address.find_first_of(":?#", UserInfoStart(address));
    if (colon == std::string_view::npos || colon > at) return std::nullopt;
    return PasswordSpan{colon + 1, at};
  }
  const size_t colon = CutPasswordColon(address);
  if (colon == std::string_view::npos) return std::nullopt;
  return PasswordSpan{colon + 1, address.size()};
}

constexpr std::string_view kMask = "xxxxx";
constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kQuotes = "\"'`";

// Whether the "://" at `mark` of `text` ends a scheme: a scheme character
// stands right before it.
bool EndsAScheme(std::string_view text, size_t mark) { return mark > 0 && IsSchemeChar(text[mark - 1], false); }

// Where the scheme that ends at the "://" at `mark` of `text` starts: the run
// of scheme characters before it, less an option's dashes ("-http://...", a
// word taken for an option).
size_t SchemeStart(std::string_view text, size_t mark) {
  size_t start = mark;
  while (start > 0 && IsSchemeChar(text[start - 1], false)) --start;
  while (start < mark && text[start] == '-') ++start;
  return start;
}

// Whether a character may stand right before an address in a word: an
// opening quote or bracket, a comma, the '=' of "name=value" or an option's
// '-'.
bool StandsBeforeAnAddress(char c) {
  return kQuotes.find(c) != std::string_view::npos || std::string_view("([<{=,-").find(c) != std::string_view::npos;
}

// The first "://" of a word that ends the scheme of an address: a scheme
// starting with a letter, at the word's start or after
// StandsBeforeAnAddress; npos when there is none. A "://" elsewhere may be a
// password's.
size_t FirstAddressSchemeEnd(std::string_view word) {
  for (size_t mark = word.find(kSchemeEnd); mark != std::string_view::npos;
       mark = word.find(kSchemeEnd, mark + kSchemeEnd.size())) {
    const size_t start = SchemeStart(word, mark);
    if (start < mark && std::isalpha(static_cast<unsigned char>(word[start])) &&
        (start == 0 || StandsBeforeAnAddress(word[start - 1]))) {
      return mark;
    }
  }
  return std::string_view::npos;
}

// The part of a word before its last '@': user information, of an address
// that starts at the word's first address or at the word's start. Its
// password runs from the first ':' (or '?' or '#', as FindPassword reads
// them) that is not that address's scheme's own to the '@', whatever it
// holds: a quote, a bracket, '=', ',' or another "scheme://" may be a
// password's as well as a second address's, and the text cannot tell which,
// so it is masked.
void EachRedactedUserInfoPiece(std::string_view head, const std::function<void(std::string_view)>& piece) {
  const size_t scheme_end = FirstAddressSchemeEnd(head);
  size_t colon = head.find_first_of(":?#");
  if (colon != std::string_view::npos && colon == scheme_end) colon = head.find_first_of(":?#", colon + 1);
  if (colon == std::string_view::npos) {
    piece(head);
    return;
  }
  piece(head.substr(0, colon + 1));
  piece(kMask);
}

// A part of a word with no '@' (a whole word, or what follows a word's last
// '@'): each address in it with a scheme whose host holds a ':' that starts
// no port is cut short inside its password, which is hidden from that ':' to
// the part's end, or to the last quote of the kind right before the scheme
// (the quote that closes the address). A later "scheme://" in that stretch
// is taken for more of the password; when it would be an address cut short
// that runs on past the stretch, the stretch runs to the part's end.
void EachRedactedCutShortPiece(std::string_view part, const std::function<void(std::string_view)>& piece) {
  // The last of each quote in the part, looked up once for every address.
  std::array<size_t, kQuotes.size()> last_quote{};
  for (size_t q = 0; q < kQuotes.size(); ++q) last_quote[q] = part.rfind(kQuotes[q]);
  // Where the address whose scheme ends at `mark` ends: at the last quote
  // of the kind that opened it, else at the part's end.
  const auto address_end = [&](size_t mark) {
    const size_t start = SchemeStart(part, mark);
    const size_t q = start > 0 ? kQuotes.find(part[start - 1]) : std::string_view::npos;
    const size_t host = mark + kSchemeEnd.size();
    if (q == std::string_view::npos || last_quote[q] == std::string_view::npos || last_quote[q] < host) {
      return part.size();
    }
    return last_quote[q];
  };
  // The ':' in the host of the address whose scheme ends at `mark` that
  // starts a password, npos when there is none.
  const auto password_colon = [&](size_t mark, size_t end) {
    const size_t host = mark + kSchemeEnd.size();
    const size_t colon = HostPasswordColon(part.substr(host, end - host));
    return colon == std::string_view::npos ? colon : host + colon;
  };
  size_t shown = 0;
  for (size_t mark = part.find(kSchemeEnd); mark != std::string_view::npos;) {
    size_t end = address_end(mark);
    const size_t colon = EndsAScheme(part, mark) ? password_colon(mark, end) : std::string_view::npos;
    if (colon == std::string_view::npos) {
      mark = part.find(kSchemeEnd, mark + kSchemeEnd.size());
      continue;
    }
    for (size_t inner = part.find(kSchemeEnd, colon); inner < end; inner = part.find(kSchemeEnd, inner + 1)) {
      if (!EndsAScheme(part, inner)) continue;
      const size_t inner_end = address_end(inner);
      if (inner_end > end && password_colon(inner, inner_end) != std::string_view::npos) {
        end = part.size();
        break;
      }
    }
    piece(part.substr(shown, colon + 1 - shown));
    piece(kMask);
    shown = end;
    mark = part.find(kSchemeEnd, end);
  }
  if (shown < part.size()) piece(part.substr(shown));
}

// One word of a text (no blank in it). Up to its last '@', it is an
// address's user information and its password is masked whole; what
// follows that '@', or a word with none, is masked where an address in it
// is cut short inside its password.
void EachRedactedWordPiece(std::string_view word, const std::function<void(std::string_view)>& piece) {
  const size_t at = word.rfind('@');
  if (at == std::string_view::npos) {
    EachRedactedCutShortPiece(word, piece);
    return;
  }
  EachRedactedUserInfoPiece(word.substr(0, at), piece);
  piece(word.substr(at, 1));
  EachRedactedCutShortPiece(word.substr(at + 1), piece);
}

}  // namespace

std::string Redacted(std::string_view address) {
  const auto password = FindPassword(address);
  if (!password) return std::string(address);
  return std::string(address.substr(0, password->begin)).append(kMask).append(address.substr(password->end));
}

std::string RedactedPasswordOf(std::string_view text, std::string_view address) {
  const auto span = FindPassword(address);
  if (!span || span->begin == span->end) return std::string(text);
  const std::string_view password = address.substr(span->begin, span->end - span->begin);
  // Each quote of the password follows the ':' that starts it; one at the
  // text's end may be cut short.
  std::string out;
  out.reserve(text.size());
  size_t shown = 0;
  for (size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
    const std::string_view after = text.substr(colon + 1);
    const bool quoted = after.starts_with(password) || (!after.empty() && password.starts_with(after));
    if (!quoted || colon < shown) continue;
    out.append(text.substr(shown, colon + 1 - shown)).append("xxxxx");
    shown = colon + 1 + std::min(after.size(), password.size());
  }
  out.append(text.substr(shown));
  return out;
}

Status CheckServerAddress(std::string_view address) {
  const size_t at = address.find_first_of("?#");
  if (at == std::string_view::npos) return std::nullopt;
  if (const size_t last_at = address.rfind('@'); last_at != std::string_view::npos && last_at > at) {
    // Most likely a password (or a token given as the user's name) written
    // with a raw '?' or '#': Redacted quotes nothing of the user information
    // after the character, nor after its first ':' when one comes first. No
    // '@' follows the address, so the message reads the same after the
    // masking of every message.
    return Error("parse \"" + Redacted(address) + "\": \"" + address[at] +
                 "\" not allowed in the user name or password of a server address; in a password, \"?\" is written " +
                 "%3F and \"#\" %23");
  }
  const std::string shown = "parse \"" + Redacted(address) + "\": ";
  const bool query = address[at] == '?';
  const std::string_view part = address.substr(at, query ? address.find('#', at) - at : std::string_view::npos);
  return Error(shown + (query ? "query" : "fragment") + " \"" + std::string(part) +
               "\" not allowed in a server address");
}

Status CheckSendableAddress(std::string_view address) {
  if (Status bad = CheckServerAddress(address)) return bad;
  if (auto parsed = internal::ParseUrl(address); !parsed) return parsed.error();
  // The address as a request sends it, an operation's path after it, read
  // as the transfer reads it.
  auto url = internal::RequestUrl(std::string(address) + "/", "", "", {});
  if (!url) return url.error();
  if (auto read = internal::ReadAddress(*url); !read) {
    const std::string text = "parse \"" + Redacted(address) + "\": " + read.error().Text();
    return read.error().IsOutOfMemory() ? Error::OutOfMemory(text) : Error(text);
  }
  return std::nullopt;
}

std::string RedactedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  EachRedactedPiece(text, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

void EachRedactedPiece(std::string_view text, const std::function<void(std::string_view piece)>& piece) {
  size_t at = 0;
  while (at < text.size()) {
    // A run of blanks is handed on in one piece, then the word after it.
    const size_t word = std::min(text.find_first_not_of(kBlankBytes, at), text.size());
    if (word > at) piece(text.substr(at, word - at));
    const size_t end = std::min(text.find_first_of(kBlankBytes, word), text.size());
    if (end > word) EachRedactedWordPiece(text.substr(word, end - word), piece);
    at = end;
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
    if (!IsSchemeChar(text[i], i == 0)) {
      return fail(i == 0 ? "missing protocol scheme" : "first path segment in URL cannot contain colon");
    }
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
  if (!rest.starts_with("//")) {
    return fail(WithoutScheme(url.scheme, rest) ? "missing protocol scheme" : "address without host");
  }
  rest.remove_prefix(2);
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  // The host and port are libcurl's to judge, as the transfer reads them
  // (ReadAddress); libcurl takes a '%' that starts no escape, and sends it.
  url.host = std::string(authority);
  if (!ValidEscapes(url.path) || !ValidEscapes(authority)) return fail("invalid URL escape");
  return url;
}

Expected<std::string> RequestUrl(std::string_view address, std::string_view host, std::string_view scheme,
                                 const QueryValues& query) {
  auto url = ParseUrl(address);
  if (!url) return Unexpected(url.error());
  if (!host.empty()) url->host = host;
  if (!scheme.empty()) url->scheme = scheme;
  // The address's own values first, then the operation's.
  QueryValues all = ParseQuery(url->query);
  for (const auto& [key, values] : query) {
    auto& list = all[key];
    list.insert(list.end(), values.begin(), values.end());
  }
  url->query = EncodeQuery(all);
  url->has_query = !url->query.empty();
  return url->String();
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
