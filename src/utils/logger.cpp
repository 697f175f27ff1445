#include "src/utils/logger.h"

#include <cstdint>
#include <cstdio>
#include <ostream>

namespace kv {
namespace {

bool IsPlainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

bool NeedsQuotes(std::string_view value) {
  for (char c : value) {
    if (!IsPlainChar(c)) return true;
  }
  return false;
}

// Code points that are shown escaped although they are valid: controls,
// spaces other than the ASCII blank, the invisible format characters, the
// joiners, separators, private use and non-characters. These are the ones
// that would make a log line look different from what it holds.
bool IsInvisible(char32_t cp) {
  if (IsInvisibleFormat(cp)) return true;
  if (cp < 0x20 || (cp >= 0x7f && cp <= 0xa0)) return true;
  if (cp == 0x1680) return true;
  if (cp >= 0x2000 && cp <= 0x200d) return true;
  if (cp >= 0x2028 && cp <= 0x202f) return true;
  if (cp == 0x205f || cp == 0x3000) return true;
  if (cp >= 0xe000 && cp <= 0xf8ff) return true;
  if (cp == 0xfffe || cp == 0xffff) return true;
  if (cp >= 0xf0000) return true;
  return false;
}

// Decodes one UTF-8 sequence at the start of `s`. Returns its length, or 0
// when the bytes are not valid UTF-8 (overlong forms and surrogates
// included).
size_t DecodeUtf8(std::string_view s, char32_t& cp) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xe0) == 0xc0) {
    len = 2, cp = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    len = 3, cp = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return len;
}

void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, value);
  out += prefix;
  out += buf;
}

std::string Quote(std::string_view value) {
  std::string out = "\"";
  while (!value.empty()) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(value, cp);
    if (len == 0) {
      AppendHex(out, "\\x", static_cast<unsigned char>(value[0]), 2);
      value.remove_prefix(1);
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (cp < 0x20 || cp == 0x7f) {
          AppendHex(out, "\\x", cp, 2);
        } else if (IsInvisible(cp)) {
          out += CodePointEscape(cp);
        } else {
          out.append(value.substr(0, len));
        }
    }
    value.remove_prefix(len);
  }
  out += '"';
  return out;
}

}  // namespace

bool IsInvisibleFormat(char32_t cp) {
  if (cp == 0xad || cp == 0x061c || cp == 0x180e) return true;
  if (cp == 0x200b || cp == 0x200e || cp == 0x200f) return true;
  if (cp >= 0x202a && cp <= 0x202e) return true;
  if (cp >= 0x2060 && cp <= 0x206f) return true;
  if (cp == 0xfeff) return true;
  if (cp >= 0xfff9 && cp <= 0xfffb) return true;
  if (cp >= 0xe0000 && cp <= 0xe007f) return true;
  return false;
}

std::string CodePointEscape(char32_t cp) {
  std::string out;
  if (cp < 0x10000) {
    AppendHex(out, "\\u", cp, 4);
  } else {
    AppendHex(out, "\\U", cp, 8);
  }
  return out;
}

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "debug";
    case LogLevel::kInfo:
      return "info";
    case LogLevel::kWarning:
      return "warning";
    case LogLevel::kFatal:
      return "fatal";
  }
  return "unknown";
}

std::string LogValue(std::string_view value) {
  if (!NeedsQuotes(value)) return std::string(value);
  return Quote(value);
}

std::string FormatLogLine(LogLevel level, std::string_view message, const LogFields& fields) {
  std::string line = "level=";
  line += LogLevelName(level);
  if (!message.empty()) {
    line += " msg=";
    line += LogValue(message);
  }
  for (const auto& [key, value] : fields) {
    line += ' ';
    line += key;
    line += '=';
    line += LogValue(value);
  }
  line += '\n';
  return line;
}

void Logger::Log(LogLevel level, std::string_view message, const LogFields& fields) {
  if (level < min_level_) return;
  std::string line = FormatLogLine(level, message, fields);
  std::lock_guard lock(mutex_);
  console_.Err() << line << std::flush;
}

void Logger::Fatal(std::string_view message, const LogFields& fields) {
  Log(LogLevel::kFatal, message, fields);
}

}  // namespace kv
