// Compact JSON writing for models, request bodies and printed output.
//
// Strings are escaped so that the text is safe to embed in HTML and
// JavaScript and cannot drive a terminal: " and \ escaped; < > & U+2028
// U+2029 as \u003c \u003e \u0026 \u2028 \u2029; \n \r \t as such; every other
// control character (C0, DEL and C1) and the bidirectional controls (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \uXXXX (lower-case
// hex); each byte that is not part of valid UTF-8 as \ufffd.
//
// The writer places the commas and colons itself. Its first error (a NaN or
// infinite float, a date-time that cannot be written) is kept; writing after
// an error does nothing.
//
// A writer given a sink hands its text on in pieces as it makes it, indented
// as IndentJSON indents it, so that a long text (a string whose escapes make
// it six times as long, a deep value whose every line carries its indents) is
// never held whole; a writer made to check only tells the first error and
// makes no text; a writer made to count holds no text either and tells how
// long it would be, so that a text can then be gathered into a buffer of its
// size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sdk/core/date_time.h"
#include "sdk/core/error.h"
#include "sdk/core/json_value.h"

namespace sdk {

// Receives a text piece by piece; false stops the writing.
using JsonTextSink = std::function<bool(std::string_view piece)>;

class JsonWriter {
 public:
  // Gathers the compact text, for Take().
  JsonWriter() = default;
  // Hands the text to `sink` in pieces of a bounded size (a plain run of a
  // long string may go on by itself, as a view of the string), indented by
  // `indent` once per level as IndentJSON indents it; Flush() hands on the
  // rest. Once the sink has refused a piece nothing more is given to it.
  JsonWriter(JsonTextSink sink, std::string_view indent);
  // Makes no text: tells only whether writing would fail, and the error.
  static JsonWriter CheckOnly();
  // Holds no text: tells its length (Size()) and the first error.
  static JsonWriter CountOnly();

  void BeginObject();
  // The key of the next member; its value follows with the next call.
  void Key(std::string_view key);
  void EndObject();
  void BeginArray();
  void EndArray();

  void String(std::string_view v);
  void Int(int64_t v);
  void Float32(float v);
  void Float64(double v);
  void Bool(bool v);
  void Null();
  void DateTime(const sdk::DateTime& v);
  void Value(const JsonValue& v);
  // A number given as its JSON text (such as read by JsonReader); an error
  // when the text is not a JSON number.
  void Number(std::string_view lexeme);
  // A value given as JSON text (such as read by JsonReader::ReadRaw), written
  // as CompactJSON gives it; an error when the text is not one JSON value.
  void Raw(std::string_view json);
  // Text between whole values (the line break after a list's element),
  // written as it is; the next value takes no comma.
  void Between(std::string_view text);

  bool Ok() const { return !error_.has_value(); }
  const Status& Error() const { return error_; }
  // The text written so far; the writer is left empty.
  std::string Take();
  // The bytes of the text written so far, by a gathering or counting writer.
  std::size_t Size() const { return counted_ + out_.size(); }
  // Room for a text of `bytes` in all, for a gathering writer.
  void Reserve(std::size_t bytes) { out_.reserve(bytes); }
  // Hands what is gathered to the sink; false once the sink has refused a
  // piece.
  bool Flush();

 private:
  enum class Mode { kGather, kSink, kCheck, kCount };

  void BeforeValue();
  // A line break and the indents of the current depth, when indenting.
  void NewLine();
  void Open(char bracket);
  void Close(char bracket);
  void Fail(std::string text);
  void Put(std::string_view s);
  void Put(char c);
  // After appending to out_ directly: hands a full piece on.
  void Spill();
  void Escaped(std::string_view s);

  Mode mode_ = Mode::kGather;
  std::string out_;
  std::size_t counted_ = 0;  // what a counting writer has let go of
  Status error_;
  bool need_comma_ = false;
  JsonTextSink sink_;
  std::string indent_;
  bool pretty_ = false;
  bool sink_ok_ = true;
  // The depth, and whether the innermost container opened has no member or
  // element yet (so that it stays "{}" or "[]").
  int depth_ = 0;
  bool just_opened_ = false;
};

// One JSON value given as text (whitespace around it allowed), in the form
// the writer writes: whitespace between tokens removed; inside strings,
// < > & U+2028 U+2029 written as \u003c \u003e \u0026 \u2028 \u2029, DEL and
// the C1 controls (U+0080 to U+009F) as \u007f and \u0080 to \u009f, the
// bidirectional controls as the writer writes them, and each byte that is
// not part of valid UTF-8 as \ufffd (as a reader reads it), so the text is
// always UTF-8.
// Everything else is kept byte for byte: escapes as written (\u00e9 stays
// \u00e9 and \/ stays \/), number texts, member order and repeated keys. An
// error when the text is not one JSON value.
Expected<std::string> CompactJSON(std::string_view json);

// Re-indents valid compact JSON: each member or element on its own line,
// indented by `indent` once per level, "key": value with one blank after the
// colon, and {} and [] kept as they are. Tokens are copied unchanged. The
// indented text goes to `sink` in pieces as it is made, so that it is never
// held whole (at depth d each line carries d indents: the text may be many
// times as long as the compact one). The input may hold several values one
// after another: what lies between them is handed on as it is. False when
// the sink stopped the writing.
bool IndentJSON(std::string_view compact_json, std::string_view indent, const JsonTextSink& sink);

// Whether text is a number by the JSON grammar: -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?
bool IsJsonNumber(std::string_view text);

}  // namespace sdk
