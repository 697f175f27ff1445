// Any bytes as an XML answer, turned into its JSON form. Checks that the
// JSON is compact and valid, and that where it can be written back as XML,
// that XML reads back as the same JSON value. (The same value, not the same
// text: a byte that is not UTF-8 is written as the escape \ufffd the first
// time and as the character itself after the trip through XML.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/json_value.h"
#include "sdk/core/json_writer.h"
#include "sdk/core/xml_json.h"

namespace {

// The value of valid JSON text. A number outside the range of a double
// reads as null (a mismatch, not a syntax error), on both sides alike.
sdk::JsonValue Value(std::string_view json) {
  sdk::JsonReader r(json);
  sdk::JsonValue v;
  r.ReadValue(v);
  (void)r.Finish();
  FUZZ_CHECK(!r.Failed());
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const sdk::Expected<std::string> json = sdk::internal::XmlToJson(xml);
  if (!json) return 0;
  FUZZ_CHECK(sdk::CompactJSON(*json) == *json);
  // Writing refuses what XML cannot hold (a NUL character, a name that is
  // not an XML name); anything else must come back unchanged.
  const sdk::Expected<std::string> written = sdk::internal::JsonToXml(*json, "answer");
  if (!written) return 0;
  const sdk::Expected<std::string> again = sdk::internal::XmlToJson(*written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(Value(*again) == Value(*json));
  return 0;
}
