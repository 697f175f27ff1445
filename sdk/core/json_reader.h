// A pull reader over one JSON text, with the rules our models need: members
// come in document order, number lexemes are kept exactly (so -0, 1e400 and
// 64-bit ids reach the caller untouched), invalid UTF-8 and lone surrogate
// escapes read as U+FFFD, a UTF-8 byte-order mark or a raw control character
// in a string is a syntax error, and nesting deeper than kMaxDepth levels is
// a syntax error (SkipValue does not recurse and ReadValue recurses at most
// kMaxDepth levels, so input of any depth fails cleanly).
//
// Use: Peek() tells the kind of the next value; one Read*/Begin*/SkipValue
// call consumes it. A Read* or Begin* call given a value of another kind
// returns false and consumes nothing, so the caller can record a mismatch
// and SkipValue(); ReadRaw takes a value of any kind. An object is read as
//   if (r.BeginObject()) while (r.NextMember(key)) { read or skip the value }
// and an array as
//   if (r.BeginArray()) while (r.NextItem()) { read or skip the value }
// Each NextMember/NextItem that returns true must be followed by reading or
// skipping exactly one value; the loop runs until it returns false. Calls
// out of this order fail like a syntax error ("json reader misuse").
//
// Budget: a reader may be given the most bytes that what its caller builds
// from the text may take (kept strings, list and map entries, records: see
// Charge). Reading past it fails like a syntax error, with the text
// DecodedBudgetText gives, so a short text cannot make its caller build a
// thousand times its size.
//
// Errors: a syntax error is sticky and stops reading (every call then
// returns false / Invalid). Mismatch() keeps only the first description and
// reading goes on. Stop() ends reading with its description. Finish() gives
// the outcome.
#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "sdk/core/json_value.h"

namespace sdk {

// Converts a JSON number lexeme. False when the text is not a JSON number or
// its magnitude is too large for the type; a value too small for it rounds
// to 0 (keeping its sign). Defined for every text.
bool LexemeToFloat32(std::string_view lexeme, float& out);
bool LexemeToFloat64(std::string_view lexeme, double& out);

enum class JsonKind { Null, Bool, Number, String, Array, Object, Invalid };

// No bound on what a reader's caller builds.
inline constexpr std::size_t kUnboundedDecode = static_cast<std::size_t>(-1);

// "the decoded answer would take more than <n> MiB" (or "<n> bytes" for a
// bound that is not a whole number of MiB).
std::string DecodedBudgetText(std::size_t budget);

// What the heap takes for a block of `bytes` bytes, as the budget charges
// it: the bytes and the allocator's word in front of them, rounded up to 16
// bytes, at least 32 (glibc's malloc on a 64-bit machine; an estimate on
// others). Counting the bare bytes would let an answer of many small blocks
// (map entries, short strings) take a third more than it was charged.
constexpr std::size_t HeapBlockBytes(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(-1) - 32) return bytes;
  const std::size_t block = (bytes + sizeof(void*) + 15) / 16 * 16;
  return block < 32 ? 32 : block;
}

// What the reader's callers charge for a map's entry with its tree node (the
// key's buffer is charged as the key is read, see NextMember).
template <class Map>
inline constexpr std::size_t kMapNodeBytes = HeapBlockBytes(4 * sizeof(void*) + sizeof(typename Map::value_type));

// Where a JSON text came from. Text made from an XML answer (XmlToJson) has
// no types of its own: an element whose text looked like a number or a
// boolean became one. Read as kXml, a text field takes such a value as the
// text it was written as.
enum class JsonOrigin { kJson, kXml };

class JsonReader {
 public:
  static constexpr int kMaxDepth = 512;

  // The text must outlive the reader. budget: see Charge.
  explicit JsonReader(std::string_view text, JsonOrigin origin = JsonOrigin::kJson,
                      std::size_t budget = kUnboundedDecode)
      : in_(text), origin_(origin), budget_(budget) {}

  JsonOrigin Origin() const { return origin_; }

  // The kind of the next value, without consuming it. Invalid after an error
  // or stop, or when no value starts here (which is a syntax error).
  JsonKind Peek();

  bool BeginObject();
  // Reads the next member's key and its colon; false (and the closing brace
  // consumed) at the end of the object, or on an error. What `key` must grow
  // by is charged before it grows (see Charge).
  bool NextMember(std::string& key);
  // The same, with the key as a view that stays valid until the next call on
  // this reader; it points into the text when the key has no escapes.
  bool NextMember(std::string_view& key);

  bool BeginArray();
  // True when another element follows; false (and the closing bracket
  // consumed) at the end of the array, or on an error.
  bool NextItem();

  bool ReadString(std::string& out);
  // The string as a view that stays valid until the next call on this reader.
  bool ReadString(std::string_view& out);
  bool ReadBool(bool& out);
  // The number's exact text, checked against the JSON grammar.
  bool ReadNumberLexeme(std::string_view& out);
  bool ReadNull();
  // Consumes the next value, whatever it is, checking its syntax.
  void SkipValue();
  // Consumes the next value like SkipValue and gives the text it covers, from
  // its first character to its last, exactly as written (inner whitespace,
  // escapes and number texts included). The view points into the text.
  // False, with nothing given, on a syntax error.
  bool ReadRaw(std::string_view& out);
  // Reads any value. A number outside the range of a double is a mismatch
  // (described with `where`, a field name) and reads as null.
  bool ReadValue(JsonValue& out, std::string_view where = {});

  // Counts bytes the caller is about to allocate for what it builds from the
  // text (a heap block's bytes as HeapBlockBytes gives them). The reader
  // itself counts the strings it decodes into a caller's std::string (their
  // heap blocks) and every block of a free-form value (its strings, arrays,
  // objects, their buffers and entries); the caller counts its records, list
  // and map entries. False, with reading failed (DecodedBudgetText), when
  // the total passes the budget: the caller must then not allocate.
  bool Charge(std::size_t bytes);
  // What Charge has counted so far.
  std::size_t Charged() const { return charged_; }
  // Reading failed because the budget was spent.
  bool OverBudget() const { return over_budget_; }
  // Makes room in `items` for one more element, charging the new buffer
  // first (it doubles, as std::vector's own growth does); false when the
  // budget is spent. Every list a reading builds grows through here (a
  // model's lists and free-form arrays alike), so what its buffers take is
  // charged as they grow: the buffers it let go included, for the old
  // buffer is still held while the elements move to the new one.
  template <class V>
  bool GrowFor(V& items) {
    if (items.size() < items.capacity()) return true;
    const std::size_t next = items.capacity() < 4 ? 4 : 2 * items.capacity();
    if (!Charge(HeapBlockBytes(next * sizeof(typename V::value_type)))) return false;
    items.reserve(next);
    return true;
  }

  // A syntax error was found, or the budget was spent.
  bool Failed() const { return failed_; }
  // Stop() was called.
  bool Stopped() const { return stop_error_.has_value(); }

  // Records a value that does not fit its target; only the first counts.
  void Mismatch(std::string description);
  // Ends reading at this point with the given error.
  void Stop(std::string description);

  // Consumes what is left of the text, checking its syntax (values not read
  // by the caller are skipped), then checks that only whitespace follows the
  // top value. Gives the syntax error, else the stop error, else the first
  // mismatch, else success.
  Status Finish();

 private:
  bool Halted() const { return failed_ || stop_error_.has_value(); }
  void Fail(std::string text);
  void FailAtChar(std::string_view context);
  void SkipSpace();
  bool AtEnd();
  bool StartValue();
  bool Begin(char open, bool is_object);
  // NextMember; with a null key the key is skipped, not decoded.
  bool NextMemberImpl(std::string_view* key);
  void Close();
  void ValueDone();
  bool ScanNumber(size_t& end);
  bool ExpectLiteral(std::string_view literal);
  // Charges the heap buffer `buf` takes to hold `size` bytes, before it
  // takes it; nothing while they fit in what buf holds already.
  bool ChargeGrowth(const std::string& buf, size_t size);
  // Decodes the string at pos_ (an opening quote) into buf, charging what
  // buf must grow by; buf is sized once, to the decoded length.
  bool DecodeString(std::string& buf);
  // Walks the string at pos_, giving its decoded bytes to out (a std::string
  // or a byte count) and the position after its closing quote to end; pos_
  // moves only on an error.
  template <class Out>
  bool WalkString(Out& out, size_t& end);
  // Decodes the string at pos_ into a view: into the text when it holds no
  // escapes or bytes above 0x7f, else into scratch_.
  bool DecodeStringView(std::string_view& out);
  bool SkipString();
  // The end of the run of plain ASCII string bytes starting at i.
  size_t PlainRunEnd(size_t i) const;
  bool SkipScalar(JsonKind kind);
  void Drain();

  std::string_view in_;
  JsonOrigin origin_;
  std::size_t budget_;
  std::size_t charged_ = 0;
  bool over_budget_ = false;
  size_t pos_ = 0;
  int depth_ = 0;
  // Set right after an opening brace or bracket: no comma may come next.
  bool first_ = false;
  // A value is due: at the start, and after NextMember/NextItem gave true.
  bool expect_value_ = true;
  // is_object_[d]: the container at depth d is an object.
  std::bitset<kMaxDepth + 1> is_object_;
  bool failed_ = false;
  std::string error_;
  std::optional<std::string> stop_error_;
  std::optional<std::string> mismatch_;
  std::string scratch_;
};

// "null", "bool", "number", "string", "array", "object" (for error texts).
std::string_view JsonKindName(JsonKind kind);

}  // namespace sdk
