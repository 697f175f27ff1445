// The reading and writing steps that generated models are made of.
//
// Reading (ReadValue, ReadOptional, ReadRequired): a value of the wrong kind,
// an integer with a fraction, an exponent or outside the type's width, or a
// number outside the range of a float or double sets the target to the zero
// value of its type, records a mismatch naming `where` (such as
// "ActiveJobStatus.progress") and skips the value; reading goes on. A
// date-time that is not a strict RFC 3339 string stops reading. JSON null
// leaves strings, numbers, booleans, date-times and models unchanged and
// empties lists, maps, boxes and free-form values. A value read again (a
// repeated key) replaces the earlier one. What reading builds is charged to
// the reader's budget before it is made (JsonReader::Charge), as the heap
// blocks it takes (HeapBlockBytes): each list's buffer as it doubles
// (JsonReader::GrowFor), each map key as it is read, each new map entry with
// its tree node, each record a Box holds. Every list and map of every model
// (error models too) is read here, so none is left out.
//
// A model M takes part through two functions found by argument-dependent
// lookup: void ReadJSON(JsonReader&, M&), called with an object due (it
// calls BeginObject and loops over NextMember), and
// void WriteJSON(JsonWriter&, const M&).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/core/box.h"
#include "sdk/core/date_time.h"
#include "sdk/core/error.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/json_value.h"
#include "sdk/core/json_writer.h"

namespace sdk::internal {

// The index of the key equal to `key`, else of the first key equal to it
// without regard to ASCII letter case, else -1.
int MatchKey(std::string_view key, std::span<const std::string_view> keys);

namespace model_detail {

template <class T>
struct IsVector : std::false_type {};
template <class U>
struct IsVector<std::vector<U>> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
template <class U>
struct IsStringMap<std::map<std::string, U>> : std::true_type {};

template <class T>
struct IsBox : std::false_type {};
template <class U>
struct IsBox<Box<U>> : std::true_type {};

void ReadString(JsonReader& r, std::string& out, std::string_view where);
void ReadBool(JsonReader& r, bool& out, std::string_view where);
void ReadInt32(JsonReader& r, int32_t& out, std::string_view where);
void ReadInt64(JsonReader& r, int64_t& out, std::string_view where);
void ReadFloat32(JsonReader& r, float& out, std::string_view where);
void ReadFloat64(JsonReader& r, double& out, std::string_view where);
void ReadDateTime(JsonReader& r, DateTime& out, std::string_view where);
void ReadJsonValue(JsonReader& r, JsonValue& out, std::string_view where);

// Records that a value of `kind` does not fit `type` and skips the value.
void MismatchAndSkip(JsonReader& r, JsonKind kind, std::string_view where, std::string_view type);

// What ExpectContainer found: the wanted container (still to be read), null
// (consumed), a value of another kind (mismatch recorded, value skipped), or
// nothing because reading has ended.
enum class Found { kContainer, kNull, kMismatch, kHalted };
Found ExpectContainer(JsonReader& r, JsonKind want, std::string_view where, std::string_view type);

}  // namespace model_detail

template <class T>
void ReadValue(JsonReader& r, T& out, std::string_view where) {
  if constexpr (std::is_same_v<T, std::string>) {
    model_detail::ReadString(r, out, where);
  } else if constexpr (std::is_same_v<T, bool>) {
    model_detail::ReadBool(r, out, where);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    model_detail::ReadInt32(r, out, where);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    model_detail::ReadInt64(r, out, where);
  } else if constexpr (std::is_same_v<T, float>) {
    model_detail::ReadFloat32(r, out, where);
  } else if constexpr (std::is_same_v<T, double>) {
    model_detail::ReadFloat64(r, out, where);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    model_detail::ReadDateTime(r, out, where);
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    model_detail::ReadJsonValue(r, out, where);
  } else if constexpr (model_detail::IsVector<T>::value) {
    using U = typename T::value_type;
    const model_detail::Found found = model_detail::ExpectContainer(r, JsonKind::Array, where, "array");
    if (found != model_detail::Found::kHalted) out.clear();
    if (found != model_detail::Found::kContainer) return;
    r.BeginArray();
    while (r.NextItem() && r.GrowFor(out)) {
      if constexpr (std::is_same_v<U, bool>) {
        bool b = false;
        ReadValue(r, b, where);
        out.push_back(b);
      } else {
        out.emplace_back();
        ReadValue(r, out.back(), where);
      }
    }
  } else if constexpr (model_detail::IsStringMap<T>::value) {
    using U = typename T::mapped_type;
    const model_detail::Found found = model_detail::ExpectContainer(r, JsonKind::Object, where, "object");
    if (found != model_detail::Found::kHalted) out.clear();
    if (found != model_detail::Found::kContainer) return;
    r.BeginObject();
    std::string key;  // charged as it grows; a new entry takes its buffer
    while (r.NextMember(key)) {
      auto it = out.lower_bound(key);
      if (it != out.end() && it->first == key) {
        it->second = U{};  // a repeated key: the later value replaces the earlier one
      } else {
        if (!r.Charge(kMapNodeBytes<T>)) return;
        it = out.emplace_hint(it, std::move(key), U{});
      }
      ReadValue(r, it->second, where);
    }
  } else if constexpr (model_detail::IsBox<T>::value) {
    const JsonKind kind = r.Peek();
    if (kind == JsonKind::Invalid) return;
    if (kind == JsonKind::Null) {
      r.ReadNull();
      out.reset();
      return;
    }
    if (!out && !r.Charge(HeapBlockBytes(sizeof(*out)))) return;  // a new record on the heap
    ReadValue(r, out.emplace(), where);
  } else {
    const model_detail::Found found = model_detail::ExpectContainer(r, JsonKind::Object, where, "object");
    if (found == model_detail::Found::kMismatch) {
      // Moved from a named fresh record, whose fields the compiler sees are
      // all unset, so it never has to copy a nested value out of an optional.
      // Assigning a temporary or swapping (which copies `out` out and back)
      // makes g++ 12 at -O2 lose track of which optionals hold a value and
      // warn of uninitialised strings and vectors.
      T fresh;
      out = std::move(fresh);
    }
    if (found != model_detail::Found::kContainer) return;
    ReadJSON(r, out);  // the model's own reader, found by argument-dependent lookup
  }
}

// An optional field: null makes it absent; any other value makes it present
// and is read into a fresh value (a mismatch leaves it present holding zero).
template <class T>
void ReadOptional(JsonReader& r, std::optional<T>& out, std::string_view where) {
  const JsonKind kind = r.Peek();
  if (kind == JsonKind::Invalid) return;
  if (kind == JsonKind::Null) {
    r.ReadNull();
    out.reset();
    return;
  }
  ReadValue(r, out.emplace(), where);
}

template <class T>
void ReadOptional(JsonReader& r, Box<T>& out, std::string_view where) {
  ReadValue(r, out, where);
}

// A required field: null leaves it unchanged.
template <class T>
void ReadRequired(JsonReader& r, T& out, std::string_view where) {
  ReadValue(r, out, where);
}

template <class T>
void WriteValue(JsonWriter& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.String(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
    w.Int(v);
  } else if constexpr (std::is_same_v<T, float>) {
    w.Float32(v);
  } else if constexpr (std::is_same_v<T, double>) {
    w.Float64(v);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    w.DateTime(v);
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    w.Value(v);
  } else if constexpr (model_detail::IsVector<T>::value) {
    using U = typename T::value_type;
    w.BeginArray();
    for (const U& item : v) WriteValue<U>(w, item);
    w.EndArray();
  } else if constexpr (model_detail::IsStringMap<T>::value) {
    w.BeginObject();  // std::map<std::string, U> iterates in byte order of the keys
    for (const auto& [key, item] : v) {
      w.Key(key);
      WriteValue(w, item);
    }
    w.EndObject();
  } else if constexpr (model_detail::IsBox<T>::value) {
    if (v) {
      WriteValue(w, *v);
    } else {
      w.Null();
    }
  } else {
    WriteJSON(w, v);  // the model's own writer, found by argument-dependent lookup
  }
}

}  // namespace sdk::internal

// The entry points for a whole value, part of the sdk's public surface.
namespace sdk {

// Reads bytes into a fresh T (origin: see JsonOrigin). On a syntax error, or
// when what is built would take more than `budget` bytes (see
// JsonReader::Charge), `target` is left untouched and the error is returned;
// otherwise `target` takes the value as far as it was read, and the stop
// error or the first mismatch, if any, is returned.
template <class T>
Status UnmarshalJSON(std::string_view bytes, T& target, JsonOrigin origin = JsonOrigin::kJson,
                     std::size_t budget = kUnboundedDecode) {
  JsonReader r(bytes, origin, budget);
  T value{};
  internal::ReadValue(r, value, {});
  Status status = r.Finish();
  if (!r.Failed()) target = std::move(value);
  return status;
}

// The compact JSON form of v, or the writer's error.
template <class T>
Expected<std::string> MarshalJSONValue(const T& v) {
  JsonWriter w;
  internal::WriteValue(w, v);
  if (!w.Ok()) return Unexpected(*w.Error());
  return w.Take();
}

// The same in a buffer of the text's size and `spare` bytes more: the text is
// measured by a writing that holds nothing, then written once, so that a
// long text (a request body holding a name as long as an answer) is never
// held twice while a growing buffer moves.
template <class T>
Expected<std::string> MarshalJSONMeasured(const T& v, std::size_t spare = 0) {
  JsonWriter count = JsonWriter::CountOnly();
  internal::WriteValue(count, v);
  if (!count.Ok()) return Unexpected(*count.Error());
  JsonWriter w;
  w.Reserve(count.Size() + spare);
  internal::WriteValue(w, v);
  if (!w.Ok()) return Unexpected(*w.Error());
  return w.Take();
}

}  // namespace sdk
