// Any bytes as a JSON text: read as a free-form value, written, read again.
// Checks that what is written reads back as the same value and is written
// the same again, that the pull reader's skipping agrees with reading, and
// that CompactJSON and IndentJSON round-trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/json_value.h"
#include "sdk/core/json_writer.h"

namespace {

// The value of text, or false on a syntax error or any other error.
bool ReadWhole(std::string_view text, sdk::JsonValue& out, bool& syntax_error) {
  sdk::JsonReader r(text);
  r.ReadValue(out);
  const bool ok = !r.Finish();
  syntax_error = r.Failed();
  return ok;
}

// The indented text of compact JSON, its pieces joined.
std::string Indented(std::string_view compact, std::string_view indent) {
  std::string out;
  FUZZ_CHECK(sdk::IndentJSON(compact, indent, [&](std::string_view piece) {
    out += piece;
    return true;
  }));
  return out;
}

std::string Write(const sdk::JsonValue& v) {
  sdk::JsonWriter w;
  w.Value(v);
  FUZZ_CHECK(w.Ok());  // a value read has no NaN or infinity
  return w.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  sdk::JsonValue value;
  bool syntax_error = false;
  const bool read = ReadWhole(text, value, syntax_error);

  // Skipping checks the same syntax as reading.
  {
    sdk::JsonReader r(text);
    r.SkipValue();
    (void)r.Finish();
    FUZZ_CHECK(r.Failed() == syntax_error);
  }
  // CompactJSON takes exactly the texts that are valid, and its form is
  // stable: compacting again, or indenting and compacting, gives it back.
  const auto compact = sdk::CompactJSON(text);
  FUZZ_CHECK(compact.has_value() == !syntax_error);
  if (compact) {
    FUZZ_CHECK(sdk::CompactJSON(*compact) == *compact);
    FUZZ_CHECK(sdk::CompactJSON(Indented(*compact, "  ")) == *compact);
    // The raw text of the value, compacted, is the whole text compacted.
    sdk::JsonReader r(text);
    std::string_view raw;
    FUZZ_CHECK(r.ReadRaw(raw));
    FUZZ_CHECK(sdk::CompactJSON(raw) == *compact);
  }
  if (!read) return 0;

  const std::string written = Write(value);
  sdk::JsonValue again;
  FUZZ_CHECK(ReadWhole(written, again, syntax_error));
  FUZZ_CHECK(again == value);
  FUZZ_CHECK(Write(again) == written);
  return 0;
}
