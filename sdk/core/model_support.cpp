/*
 * Reads single JSON values into C++ targets and settles what a target holds when the value does
 * not fit. Scalar readers peek at the kind, then read the value, keep the target on null, do
 * nothing once reading has ended, or zero the target, record a mismatch and skip the value so that
 * reading can go on. The list, map and model templates make the same choice through the container
 * check, but reset their targets themselves. A bad date-time instead stops the reader.
 */
#include "sdk/core/model_support.h"

#include <charconv>
#include <system_error>

#include "sdk/core/ascii.h"
#include "sdk/core/excerpt.h"

namespace sdk::internal {
namespace {

// An empty `where` stands for a top-level value: a string read as int32 gives "cannot unmarshal
// string into value of type int32", while `where` "A.b" gives "into field A.b of type int32".
std::string Describe(std::string_view what, std::string_view where, std::string_view type) {
  std::string text = "json: cannot unmarshal ";
  text += what;
  text += where.empty() ? " into value" : " into field ";
  text += where;
  text += " of type ";
  text += type;
  return text;
}

// The shared shape of the scalar readers: read the value when it has the
// wanted kind, leave the target alone for null, else zero it and record a
// mismatch. `read` consumes the value and gives false when it does not fit.
template <class T, class Read>
void ReadScalar(JsonReader& r, T& out, JsonKind want, std::string_view where, std::string_view type, Read read) {
  const JsonKind kind = r.Peek();
  if (kind == want) {
    // The result of this call is not used, so a callback that finds the value unfit must zero the
    // target and record the mismatch itself.
    read();
  } else if (kind == JsonKind::Null) {
    r.ReadNull();
  } else if (kind != JsonKind::Invalid) {
    out = T{};
    model_detail::MismatchAndSkip(r, kind, where, type);
  }
}

template <class Int>
void ReadInteger(JsonReader& r, Int& out, std::string_view where, std::string_view type) {
  ReadScalar(r, out, JsonKind::Number, where, type, [&] {
    std::string_view lexeme;
    if (!r.ReadNumberLexeme(lexeme)) return;
    Int v{};
    const auto res = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
    // Both tests are needed: 1.5 and 1e3 parse without error as 1 but stop before the end of the
    // lexeme, while 2147483648 is consumed whole as an int32 and fails only through `ec`.
    if (res.ec == std::errc() && res.ptr == lexeme.data() + lexeme.size()) {
      out = v;
    } else {  // a fraction, an exponent, or beyond the type's width
      out = Int{};
      r.Mismatch(Describe("number " + Excerpt(lexeme), where, type));
    }
  });
}

template <class F>
void ReadFloat(JsonReader& r, F& out, std::string_view where, std::string_view type,
               bool (*convert)(std::string_view, F&)) {
  ReadScalar(r, out, JsonKind::Number, where, type, [&] {
    std::string_view lexeme;
    if (!r.ReadNumberLexeme(lexeme)) return;
    if (!convert(lexeme, out)) {
      out = F{};
      r.Mismatch(Describe("number " + Excerpt(lexeme), where, type));
    }
  });
}

}  // namespace

// The exact pass runs over all keys first, so with keys "ID" and "id" the key "id" gives 1,
// although "ID" would match it earlier when case is ignored.
int MatchKey(std::string_view key, std::span<const std::string_view> keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    if (EqualFoldAscii(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

namespace model_detail {

void MismatchAndSkip(JsonReader& r, JsonKind kind, std::string_view where, std::string_view type) {
  r.Mismatch(Describe(JsonKindName(kind), where, type));
  r.SkipValue();
}

Found ExpectContainer(JsonReader& r, JsonKind want, std::string_view where, std::string_view type) {
  const JsonKind kind = r.Peek();
  // The container is only peeked at, so the caller must still call BeginArray or BeginObject; null
  // and mismatched values are already consumed on return.
  if (kind == want) return Found::kContainer;
  if (kind == JsonKind::Invalid) return Found::kHalted;
  if (kind == JsonKind::Null) {
    r.ReadNull();
    return Found::kNull;
  }
  MismatchAndSkip(r, kind, where, type);
  return Found::kMismatch;
}

void ReadString(JsonReader& r, std::string& out, std::string_view where) {
  // Only scalars are converted for XML; null, objects and arrays still go through ReadScalar
  // below.
  if (r.Origin() == JsonOrigin::kXml) {
    // An XML element's text that looked like a number or a boolean is text
    // here, exactly as written.
    if (r.Peek() == JsonKind::Number) {
      std::string_view lexeme;
      if (r.ReadNumberLexeme(lexeme)) out.assign(lexeme);
      return;
    }
    if (r.Peek() == JsonKind::Bool) {
      bool b = false;
      if (r.ReadBool(b)) out = b ? "true" : "false";
      return;
    }
  }
  ReadScalar(r, out, JsonKind::String, where, "string", [&] { r.ReadString(out); });
}

void ReadBool(JsonReader& r, bool& out, std::string_view where) {
  ReadScalar(r, out, JsonKind::Bool, where, "bool", [&] { r.ReadBool(out); });
}

void ReadInt32(JsonReader& r, int32_t& out, std::string_view where) { ReadInteger(r, out, where, "int32"); }
void ReadInt64(JsonReader& r, int64_t& out, std::string_view where) { ReadInteger(r, out, where, "int64"); }

void ReadFloat32(JsonReader& r, float& out, std::string_view where) {
  ReadFloat<float>(r, out, where, "float32", LexemeToFloat32);
}

void ReadFloat64(JsonReader& r, double& out, std::string_view where) {
  ReadFloat<double>(r, out, where, "float64", LexemeToFloat64);
}

void ReadDateTime(JsonReader& r, DateTime& out, std::string_view where) {
  const JsonKind kind = r.Peek();
  if (kind == JsonKind::Invalid) return;
  if (kind == JsonKind::Null) {
    r.ReadNull();
    return;
  }
  // Zeroed ahead of every failure below, so a repeated key with a bad date-time does not keep the
  // earlier value; null has already returned and keeps it.
  out = DateTime{};
  if (kind != JsonKind::String) {
    r.SkipValue();
    return r.Stop(Describe(JsonKindName(kind), where, "date-time"));
  }
  std::string_view text;
  if (!r.ReadString(text)) return;
  Expected<DateTime> t = DateTime::Parse(text);
  if (t) {
    out = *t;
  } else {
    r.Stop("json: " + (where.empty() ? std::string() : "field " + std::string(where) + ": ") + t.error().Text());
  }
}

void ReadJsonValue(JsonReader& r, JsonValue& out, std::string_view where) { r.ReadValue(out, where); }

}  // namespace model_detail
}  // namespace sdk::internal
