#include "sdk/core/json_writer.h"

#include <array>
#include <charconv>
#include <utility>

#include "sdk/core/float_format.h"
#include "sdk/core/json_reader.h"

namespace sdk {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// 1 for the ASCII bytes that are written as they are.
constexpr std::array<bool, 256> MakePlainTable() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[c] = true;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = false;
  return t;
}
constexpr std::array<bool, 256> kPlain = MakePlainTable();

// Whether s[i] starts the UTF-8 form of a C1 control (U+0080 to U+009F):
// C2 80 to C2 9F. A terminal that reads 8-bit controls takes U+009B as CSI.
bool IsC1Control(std::string_view s, size_t i) {
  return i + 1 < s.size() && s[i] == '\xC2' && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80;
}

// The code point of the sequence at s[i] when it is one the writer escapes
// although it is neither ASCII nor a C1 control, else 0: U+2028 and U+2029,
// which end a line in JavaScript, and the bidirectional controls U+061C,
// U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069, which reorder the
// text around them where the JSON is shown.
char32_t EscapedFormatAt(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  if (b(0) == 0xD8 && b(1) == 0x9C) return 0x061C;
  if (b(0) != 0xE2) return 0;
  const char32_t cp = 0x2000 | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  const bool escaped = (b(1) == 0x80 && (cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E))) ||
                       (b(1) == 0x81 && cp >= 0x2066 && cp <= 0x2069);
  return escaped && (b(2) & 0xC0) == 0x80 ? cp : 0;
}

// \uXXXX for the code point `cp`, below U+10000.
void AppendFormatEscape(std::string& out, char32_t cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xf]);
}

// \u00XX for the code point `c`, below U+0100.
void AppendUnicodeEscape(std::string& out, unsigned char c) {
  out += "\\u00";
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xf]);
}

void AppendEscaped(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    while (i < s.size() && kPlain[static_cast<unsigned char>(s[i])]) ++i;
    out.append(s.data() + start, i - start);
    if (i >= s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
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
        default:  // the other control characters, DEL and < > &
          AppendUnicodeEscape(out, c);
      }
      ++i;
      continue;
    }
    const size_t n = ValidUtf8Length(s.substr(i));
    if (n == 0) {
      out += "\\ufffd";
      ++i;
    } else if (IsC1Control(s, i)) {
      AppendUnicodeEscape(out, static_cast<unsigned char>(s[i + 1]));
      i += 2;
    } else if (const char32_t cp = EscapedFormatAt(s, i)) {
      AppendFormatEscape(out, cp);
      i += n;
    } else {
      out.append(s.data() + i, n);
      i += n;
    }
  }
  out.push_back('"');
}

// Fails unless `json` is one JSON value with only whitespace around it.
Status CheckJsonText(std::string_view json) {
  JsonReader check(json);
  check.SkipValue();
  if (Status error = check.Finish()) return sdk::Error("json: invalid JSON text: " + error->Text());
  return std::nullopt;
}

// Appends valid JSON compacted (see CompactJSON).
void AppendCompact(std::string& out, std::string_view json) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (!in_string) {
      if (is_space(c)) continue;
      in_string = c == '"';
      out.push_back(c);
      continue;
    }
    switch (c) {
      case '"':
        in_string = false;
        out.push_back(c);
        break;
      case '\\':  // an escape stays as written (the hex digits of \uXXXX follow as plain bytes)
        out.push_back(c);
        out.push_back(json[++i]);
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        if (c == '\x7F') {
          AppendUnicodeEscape(out, 0x7F);
        } else if (IsC1Control(json, i)) {
          AppendUnicodeEscape(out, static_cast<unsigned char>(json[++i]));
        } else if (const char32_t cp = EscapedFormatAt(json, i)) {
          AppendFormatEscape(out, cp);
          i += cp == 0x061C ? 1 : 2;
        } else {
          out.push_back(c);
        }
    }
  }
}

}  // namespace

Expected<std::string> CompactJSON(std::string_view json) {
  if (Status error = CheckJsonText(json)) return Unexpected(*error);
  std::string out;
  out.reserve(json.size());
  AppendCompact(out, json);
  return out;
}

size_t ValidUtf8Length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // no overlong forms
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return n;
}

bool IsJsonNumber(std::string_view t) {
  const auto digit = [&](size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  if (!digit(i)) return false;
  if (t[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < t.size() && t[i] == '.') {
    if (!digit(++i)) return false;
    while (digit(i)) ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == t.size();
}

void JsonWriter::BeforeValue() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

void JsonWriter::Fail(std::string text) {
  if (!error_) error_ = sdk::Error(std::move(text));
}

void JsonWriter::BeginObject() {
  if (error_) return;
  BeforeValue();
  out_.push_back('{');
  need_comma_ = false;
}

void JsonWriter::Key(std::string_view key) {
  if (error_) return;
  BeforeValue();
  AppendEscaped(out_, key);
  out_.push_back(':');
  need_comma_ = false;
}

void JsonWriter::EndObject() {
  if (error_) return;
  out_.push_back('}');
  need_comma_ = true;
}

void JsonWriter::BeginArray() {
  if (error_) return;
  BeforeValue();
  out_.push_back('[');
  need_comma_ = false;
}

void JsonWriter::EndArray() {
  if (error_) return;
  out_.push_back(']');
  need_comma_ = true;
}

void JsonWriter::String(std::string_view v) {
  if (error_) return;
  BeforeValue();
  AppendEscaped(out_, v);
}

void JsonWriter::Int(int64_t v) {
  if (error_) return;
  BeforeValue();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JsonWriter::Float32(float v) {
  if (error_) return;
  BeforeValue();
  if (!AppendFloat32(out_, v)) Fail(UnsupportedFloatText(v));
}

void JsonWriter::Float64(double v) {
  if (error_) return;
  BeforeValue();
  if (!AppendFloat64(out_, v)) Fail(UnsupportedFloatText(v));
}

void JsonWriter::Bool(bool v) {
  if (error_) return;
  BeforeValue();
  out_ += v ? "true" : "false";
}

void JsonWriter::Null() {
  if (error_) return;
  BeforeValue();
  out_ += "null";
}

void JsonWriter::DateTime(const sdk::DateTime& v) {
  if (error_) return;
  Expected<std::string> text = v.Format();
  if (!text) return Fail("json: cannot write date-time: " + text.error().Text());
  BeforeValue();
  out_.push_back('"');
  out_ += *text;  // digits, '-', ':', '.', 'T', 'Z', '+': nothing to escape
  out_.push_back('"');
}

void JsonWriter::Number(std::string_view lexeme) {
  if (error_) return;
  if (!IsJsonNumber(lexeme)) return Fail("json: invalid number literal \"" + std::string(lexeme) + "\"");
  BeforeValue();
  out_ += lexeme;
}

void JsonWriter::Raw(std::string_view json) {
  if (error_) return;
  if (Status error = CheckJsonText(json)) return Fail(error->Text());
  BeforeValue();
  AppendCompact(out_, json);
}

void JsonWriter::Value(const JsonValue& v) {
  if (error_) return;
  switch (v.kind()) {
    case JsonValue::Kind::Null:
      return Null();
    case JsonValue::Kind::Bool:
      return Bool(v.AsBool());
    case JsonValue::Kind::Number:
      return Float64(v.AsNumber());
    case JsonValue::Kind::String:
      return String(v.AsString());
    case JsonValue::Kind::Array:
      BeginArray();
      for (const JsonValue& item : v.AsArray()) Value(item);
      return EndArray();
    case JsonValue::Kind::Object:
      BeginObject();
      for (const auto& [key, item] : v.AsObject()) {
        Key(key);
        Value(item);
      }
      return EndObject();
  }
}

std::string JsonWriter::Take() {
  need_comma_ = false;
  return std::exchange(out_, std::string());
}

std::string IndentJSON(std::string_view in, std::string_view indent) {
  std::string out;
  out.reserve(in.size() * 2);
  int depth = 0;
  const auto newline = [&] {
    out.push_back('\n');
    for (int i = 0; i < depth; ++i) out += indent;
  };
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    switch (c) {
      case '"': {
        const size_t start = i++;
        while (i < in.size() && in[i] != '"') i += in[i] == '\\' ? 2 : 1;
        out.append(in.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[': {
        size_t j = i + 1;
        while (j < in.size() && is_space(in[j])) ++j;
        if (j < in.size() && in[j] == (c == '{' ? '}' : ']')) {  // empty: stays compact
          out.push_back(c);
          out.push_back(in[j]);
          i = j;
          break;
        }
        out.push_back(c);
        ++depth;
        newline();
        break;
      }
      case '}':
      case ']':
        --depth;
        newline();
        out.push_back(c);
        break;
      case ',':
        out.push_back(c);
        newline();
        break;
      case ':':
        out += ": ";
        break;
      default:
        if (!is_space(c)) out.push_back(c);
    }
  }
  return out;
}

}  // namespace sdk
