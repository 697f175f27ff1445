#include "sdk/core/json_writer.h"

#include <array>
#include <charconv>
#include <utility>

#include "sdk/core/excerpt.h"
#include "sdk/core/float_format.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/text_classes.h"

namespace sdk {
namespace {

// 1 for the ASCII bytes that are written as they are.
constexpr std::array<bool, 256> MakePlainTable() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[c] = true;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = false;
  return t;
}
constexpr std::array<bool, 256> kPlain = MakePlainTable();

// Whether the writer escapes the code point `code` of a valid non-ASCII
// sequence: a C1 control (a terminal that reads 8-bit controls takes U+009B
// as CSI), U+2028 and U+2029, which end a line in JavaScript, and the
// bidirectional controls, which reorder the text around them where the JSON
// is shown. All are below U+10000, so the escape is \uXXXX.
bool IsEscapedInJson(char32_t code) {
  return IsControlCharacter(code) || IsLineOrParagraphSeparator(code) || IsBidiControl(code);
}

// The size of the pieces a writer with a sink hands on.
constexpr size_t kPieceBytes = size_t{64} << 10;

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
          AppendCodePointEscape(out, 0x7F);
          break;
        }
        if (static_cast<unsigned char>(c) < 0x80) {
          out.push_back(c);
          break;
        }
        // A valid sequence is copied unless it is escaped; each byte that
        // starts none is written as \ufffd, as String writes it.
        const Utf8Char u = DecodeUtf8(json.substr(i));
        if (u.length == 0) {
          out += "\\ufffd";
          break;
        }
        if (IsEscapedInJson(u.code)) {
          AppendCodePointEscape(out, u.code);
        } else {
          out.append(json.data() + i, u.length);
        }
        i += u.length - 1;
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

namespace {

// Re-indents valid compact JSON into `out` (Append, Push, Ok), starting at
// `depth`: each member or element on its own line, indented by `indent` once
// per level, "key": value, {} and [] kept as they are. What lies between
// values at depth 0 is handed on as it is.
template <class Out>
void IndentInto(std::string_view in, std::string_view indent, int depth, Out& out) {
  const auto newline = [&] {
    out.Push('\n');
    for (int i = 0; i < depth; ++i) out.Append(indent);
  };
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (size_t i = 0; i < in.size() && out.Ok(); ++i) {
    const char c = in[i];
    switch (c) {
      case '"': {
        const size_t start = i++;
        while (i < in.size() && in[i] != '"') i += in[i] == '\\' ? 2 : 1;
        out.Append(in.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[': {
        size_t j = i + 1;
        while (j < in.size() && is_space(in[j])) ++j;
        if (j < in.size() && in[j] == (c == '{' ? '}' : ']')) {  // empty: stays compact
          out.Push(c);
          out.Push(in[j]);
          i = j;
          break;
        }
        out.Push(c);
        ++depth;
        newline();
        break;
      }
      case '}':
      case ']':
        --depth;
        newline();
        out.Push(c);
        break;
      case ',':
        out.Push(c);
        newline();
        break;
      case ':':
        out.Append(": ");
        break;
      default:
        if (!is_space(c) || depth == 0) out.Push(c);
    }
  }
}

// Gathers an indented text and hands it to a sink in pieces of about
// kPieceBytes; a token longer than that goes on by itself, as a view of the
// input. After the sink refused a piece nothing more is given to it.
class PieceWriter {
 public:
  explicit PieceWriter(const JsonTextSink& sink) : sink_(sink) { buf_.reserve(kPieceBytes); }

  void Append(std::string_view s) {
    if (buf_.size() + s.size() > kPieceBytes) {
      Flush();
      if (s.size() > kPieceBytes) {
        ok_ = ok_ && sink_(s);
        return;
      }
    }
    buf_.append(s);
  }
  void Push(char c) {
    if (buf_.size() >= kPieceBytes) Flush();
    buf_.push_back(c);
  }
  bool Flush() {
    if (!buf_.empty()) ok_ = ok_ && sink_(buf_);
    buf_.clear();
    return ok_;
  }
  bool Ok() const { return ok_; }

 private:
  const JsonTextSink& sink_;
  std::string buf_;
  bool ok_ = true;
};

}  // namespace

JsonWriter::JsonWriter(JsonTextSink sink, std::string_view indent)
    : mode_(Mode::kSink), sink_(std::move(sink)), indent_(indent), pretty_(true) {
  out_.reserve(kPieceBytes + 64);
}

JsonWriter JsonWriter::CheckOnly() {
  JsonWriter w;
  w.mode_ = Mode::kCheck;
  return w;
}

JsonWriter JsonWriter::CountOnly() {
  JsonWriter w;
  w.mode_ = Mode::kCount;
  return w;
}

void JsonWriter::Put(std::string_view s) {
  switch (mode_) {
    case Mode::kCheck:
      return;
    case Mode::kGather:
      out_.append(s);
      return;
    case Mode::kCount:
      counted_ += s.size();
      return;
    case Mode::kSink:
      if (s.size() >= kPieceBytes) {  // a long plain run goes on as it lies
        Flush();
        if (sink_ok_) sink_ok_ = sink_(s);
        return;
      }
      out_.append(s);
      Spill();
  }
}

void JsonWriter::Put(char c) {
  if (mode_ == Mode::kCheck) return;
  out_.push_back(c);
  Spill();
}

void JsonWriter::Spill() {
  if (mode_ == Mode::kCheck) {
    out_.clear();
  } else if (mode_ == Mode::kCount) {
    counted_ += out_.size();
    out_.clear();
  } else if (mode_ == Mode::kSink && out_.size() >= kPieceBytes) {
    Flush();
  }
}

bool JsonWriter::Flush() {
  if (mode_ != Mode::kSink) return sink_ok_;
  if (!out_.empty() && sink_ok_) sink_ok_ = sink_(out_);
  out_.clear();
  return sink_ok_;
}

void JsonWriter::Escaped(std::string_view s) {
  if (mode_ == Mode::kCheck) return;  // a string cannot fail
  Put('"');
  size_t i = 0;
  while (i < s.size()) {
    const size_t start = i;
    while (i < s.size() && kPlain[static_cast<unsigned char>(s[i])]) ++i;
    Put(s.substr(start, i - start));
    if (i >= s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:  // the other control characters, DEL and < > &
          AppendCodePointEscape(out_, c);
      }
      ++i;
    } else if (const Utf8Char u = DecodeUtf8(s.substr(i)); u.length == 0) {
      out_ += "\\ufffd";
      ++i;
    } else if (IsEscapedInJson(u.code)) {
      AppendCodePointEscape(out_, u.code);
      i += u.length;
    } else {
      out_.append(s.data() + i, u.length);
      i += u.length;
    }
    Spill();
  }
  Put('"');
}

void JsonWriter::NewLine() {
  if (!pretty_) return;
  Put('\n');
  for (int i = 0; i < depth_; ++i) Put(indent_);
}

void JsonWriter::BeforeValue() {
  if (need_comma_) {
    Put(',');
    NewLine();
  } else if (just_opened_) {
    NewLine();
  }
  just_opened_ = false;
  need_comma_ = true;
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  Put(bracket);
  ++depth_;
  just_opened_ = true;
  need_comma_ = false;
}

void JsonWriter::Close(char bracket) {
  --depth_;
  // An empty container stays "{}" or "[]".
  if (!just_opened_) NewLine();
  Put(bracket);
  just_opened_ = false;
  need_comma_ = true;
}

void JsonWriter::Fail(std::string text) {
  if (!error_) error_ = sdk::Error(std::move(text));
}

void JsonWriter::BeginObject() {
  if (error_) return;
  Open('{');
}

void JsonWriter::Key(std::string_view key) {
  if (error_) return;
  BeforeValue();
  Escaped(key);
  Put(pretty_ ? std::string_view(": ") : std::string_view(":"));
  need_comma_ = false;
}

void JsonWriter::EndObject() {
  if (error_) return;
  Close('}');
}

void JsonWriter::BeginArray() {
  if (error_) return;
  Open('[');
}

void JsonWriter::EndArray() {
  if (error_) return;
  Close(']');
}

void JsonWriter::String(std::string_view v) {
  if (error_) return;
  BeforeValue();
  Escaped(v);
}

void JsonWriter::Int(int64_t v) {
  if (error_) return;
  BeforeValue();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  Put(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

void JsonWriter::Float32(float v) {
  if (error_) return;
  BeforeValue();
  if (!AppendFloat32(out_, v)) Fail(UnsupportedFloatText(v));
  Spill();
}

void JsonWriter::Float64(double v) {
  if (error_) return;
  BeforeValue();
  if (!AppendFloat64(out_, v)) Fail(UnsupportedFloatText(v));
  Spill();
}

void JsonWriter::Bool(bool v) {
  if (error_) return;
  BeforeValue();
  Put(v ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::Null() {
  if (error_) return;
  BeforeValue();
  Put(std::string_view("null"));
}

void JsonWriter::DateTime(const sdk::DateTime& v) {
  if (error_) return;
  Expected<std::string> text = v.Format();
  if (!text) return Fail("json: cannot write date-time: " + text.error().Text());
  BeforeValue();
  Put('"');
  Put(*text);  // digits, '-', ':', '.', 'T', 'Z', '+': nothing to escape
  Put('"');
}

void JsonWriter::Number(std::string_view lexeme) {
  if (error_) return;
  if (!IsJsonNumber(lexeme)) return Fail("json: invalid number literal \"" + Excerpt(lexeme) + "\"");
  BeforeValue();
  Put(lexeme);
}

void JsonWriter::Raw(std::string_view json) {
  if (error_) return;
  if (Status error = CheckJsonText(json)) return Fail(error->Text());
  BeforeValue();
  if (mode_ == Mode::kCheck) return;
  if (!pretty_) {
    AppendCompact(out_, json);
    Spill();
    return;
  }
  // Compacted apart, then indented from the depth it is written at.
  std::string compact;
  AppendCompact(compact, json);
  struct Into {
    JsonWriter& w;
    void Append(std::string_view s) { w.Put(s); }
    void Push(char c) { w.Put(c); }
    bool Ok() const { return true; }
  } into{*this};
  IndentInto(compact, indent_, depth_, into);
}

void JsonWriter::Between(std::string_view text) {
  if (error_) return;
  Put(text);
  need_comma_ = false;
  just_opened_ = false;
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

bool IndentJSON(std::string_view in, std::string_view indent, const JsonTextSink& sink) {
  PieceWriter out(sink);
  IndentInto(in, indent, 0, out);
  return out.Flush();
}

}  // namespace sdk
