#include "src/tasks/targets/target_url.h"

#include <algorithm>

#include "sdk/core/ascii.h"

namespace kv::tasks {
namespace {

// The parts of a URI reference as typed, escapes kept.
struct RawUrl {
  std::string scheme;
  bool has_authority = false;
  std::string authority;
  std::string path;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelim(char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
         c == ';' || c == '=';
}
// A character that may stand in a URL path as it is.
bool IsPathChar(char c) { return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@' || c == '/'; }
// A byte written as itself when a path is escaped again.
bool KeepsWhenEscaping(unsigned char c) {
  return IsAlpha(static_cast<char>(c)) || IsDigit(static_cast<char>(c)) || c == '-' || c == '_' || c == '.' ||
         c == '~' || c == '$' || c == '&' || c == '+' || c == ',' || c == '/' || c == ':' || c == ';' || c == '=' ||
         c == '@';
}

std::string InvalidEscape(std::string_view text, size_t at) {
  return "invalid URL escape \"" + std::string(text.substr(at, 3)) + "\"";
}

// The decoded byte of the escape at text[at] ("%XX"), or -1.
int EscapeAt(std::string_view text, size_t at) {
  if (text.size() < at + 3) return -1;
  int high = sdk::HexDigitValue(text[at + 1]);
  int low = sdk::HexDigitValue(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Percent-decodes text; with `plus_is_blank` (query components) "+" is a
// blank.
sdk::Expected<std::string> Unescape(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      int byte = EscapeAt(text, i);
      if (byte < 0) return sdk::Unexpected(InvalidEscape(text, i));
      out.push_back(static_cast<char>(byte));
      i += 2;
    } else if (plus_is_blank && text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The authority as a name: escapes of bytes below 128 and characters that
// may not stand in a host fail.
sdk::Expected<std::string> DecodeHost(std::string_view authority) {
  for (size_t i = 0; i < authority.size(); ++i) {
    char c = authority[i];
    if (c == '%') {
      int byte = EscapeAt(authority, i);
      if (byte < 0x80) return sdk::Unexpected(InvalidEscape(authority, i));
      i += 2;
    } else if (static_cast<unsigned char>(c) < 0x80 && !IsUnreserved(c) && !IsSubDelim(c) && c != ':' && c != '@' &&
               c != '[' && c != ']') {
      return sdk::Unexpected("invalid character \"" + std::string(1, c) + "\" in host name");
    }
  }
  return Unescape(authority, false);
}

sdk::Expected<RawUrl> SplitUrl(std::string_view text) {
  RawUrl url;
  std::string_view rest = text;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.has_fragment = true;
    url.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    if (auto fragment = Unescape(url.fragment, false); !fragment) return sdk::Unexpected(fragment.error());
  }
  // A scheme is a letter followed by letters, digits, "+", "-" or ".", then
  // ":". Anything else before the first ":" makes the text a path.
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (IsAlpha(c) || (i > 0 && (IsDigit(c) || c == '+' || c == '-' || c == '.'))) continue;
    if (c == ':') {
      if (i == 0) return sdk::Unexpected("missing protocol scheme");
      url.scheme = rest.substr(0, i);
      rest.remove_prefix(i + 1);
    }
    break;
  }
  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    url.has_query = true;
    url.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (url.scheme.empty()) {
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return sdk::Unexpected("first path segment in URL cannot contain colon");
    }
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    url.has_authority = true;
    url.authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  url.path = rest;
  if (auto path = Unescape(url.path, false); !path) return sdk::Unexpected(path.error());
  return url;
}

// The path of a text without scheme as it is written after "kal://": as
// typed when every character may stand in a path, else with every byte
// outside the kept set escaped. An escaped "/" stays escaped, so escaping
// again never moves a segment boundary.
std::string WritePath(std::string_view path) {
  if (std::ranges::all_of(path, [](char c) { return IsPathChar(c) || c == '%'; })) return std::string(path);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto escape = [&](unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  };
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(path[i]);
    bool was_escaped = false;
    if (byte == '%') {  // the escapes were checked when the path was read
      byte = static_cast<unsigned char>(EscapeAt(path, i));
      i += 2;
      was_escaped = true;
    }
    if (KeepsWhenEscaping(byte) && !(was_escaped && byte == '/')) {
      out.push_back(static_cast<char>(byte));
    } else {
      escape(byte);
    }
  }
  return out;
}

// The first value of the key "pool". The query is split at "&" only, and a
// bad escape in any pair fails: a pool value is never dropped silently.
sdk::Expected<std::optional<std::string>> PoolValue(std::string_view query) {
  std::optional<std::string> pool;
  while (true) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t equals = pair.find('=');
    auto key = Unescape(pair.substr(0, equals), true);
    if (!key) return sdk::Unexpected(key.error());
    auto value = Unescape(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
    if (!value) return sdk::Unexpected(value.error());
    if (*key == "pool" && !pool) {
      if (value->empty()) return sdk::Unexpected("empty pool value");
      pool = std::move(*value);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pool;
}

sdk::Expected<TargetUrl> ReadWritten(std::string text) {
  auto fail = [&](const sdk::Error& error) { return sdk::Unexpected("parse \"" + text + "\": " + error.Text()); };
  auto raw = SplitUrl(text);
  if (!raw) return fail(raw.error());
  if (raw->scheme.empty()) {
    std::string written = "kal://" + WritePath(raw->path);
    if (raw->has_query) written += "?" + raw->query;
    if (raw->has_fragment) written += "#" + raw->fragment;
    return ReadWritten(std::move(written));
  }

  TargetUrl url;
  url.scheme = raw->scheme;
  url.scheme = sdk::AsciiLower(url.scheme);
  auto host = DecodeHost(raw->authority);
  if (!host) return fail(host.error());
  url.host = std::move(*host);
  url.path = *Unescape(raw->path, false);
  if (raw->has_query) {
    auto pool = PoolValue(raw->query);
    if (!pool) return fail(pool.error());
    url.pool = std::move(*pool);
  }
  bool resolved = url.scheme == kPrimaryScheme || url.scheme == kCloudScheme || url.scheme == kNasScheme;
  // An empty name would match no record, or worse, every one.
  if (resolved && url.host.empty()) return fail(sdk::Error("missing storage name"));
  url.text = std::move(text);
  return url;
}

}  // namespace

sdk::Expected<TargetUrl> ReadTargetUrl(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  return ReadWritten(std::string(text));
}

}  // namespace kv::tasks
