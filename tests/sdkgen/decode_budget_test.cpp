// What decoding an answer allocates, counted by this program's own operator
// new, against what the reader charged to its budget. The charge must cover
// every block the decoder makes, whatever the answer's shape (a model's
// lists, maps and records, an error model's map of many keys, free-form
// values of every kind, long and escaped strings and keys), so that a
// decoding stops at the budget before it holds more than the budget.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/core/json_reader.h"
#include "sdk/core/model_support.h"
#include "sdk/model_model_error.h"
#include "sdk/model_task_collection.h"
#include "tests/sdkgen/counted_allocations.h"

namespace sdk {
namespace {

// `count` copies of `item` with its "#" replaced by the copy's number,
// joined with commas.
std::string Repeat(std::string_view item, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    std::string one(item);
    if (const size_t at = one.find('#'); at != std::string::npos) one.replace(at, 1, std::to_string(i));
    out += one;
  }
  return out;
}

// Reads `text` into a fresh M and gives what the reader charged and what
// the heap took meanwhile, at the least: the bytes asked of operator new and
// the allocator's word in front of each block.
template <class M>
std::pair<std::size_t, std::size_t> ChargedAndTaken(const std::string& text) {
  M value{};
  JsonReader r(text);
  std::size_t blocks = 0;
  std::size_t asked = 0;
  {
    const test::CountedAllocations counted;
    internal::ReadValue(r, value, {});
    blocks = counted.Blocks();
    asked = counted.Bytes();
  }
  EXPECT_FALSE(r.Finish().has_value());
  return {r.Charged(), asked + sizeof(void*) * blocks};
}

TEST(DecodeBudget, TheChargeCoversEveryBlockTheDecoderMakes) {
  const std::string long_text(40, 'x');
  const struct {
    const char* name;
    std::string text;
    bool error_model;  // read as a ModelError, else as a TaskCollection
  } cases[] = {
      {"an error model's map of many short keys", R"({"details":{)" + Repeat(R"("k#":[])", 5000) + "}}", true},
      {"an error model's map of long keys with lists",
       R"({"details":{)" + Repeat(R"("a long key that is not held in place #":[{"error":")" + long_text + R"("}])",
                                  2000) +
           R"(},"messages":[)" + Repeat(R"("m#")", 300) + "]}",
       true},
      {"keys with escapes", R"({"details":{)" + Repeat(R"("\u00e9\n)" + long_text + R"(#":[])", 500) + "}}", true},
      {"tasks with nested records", R"({"tasks":[)" + Repeat(R"({"id":"#","options":{},"metadata":{}})", 3000) + "]}",
       false},
      {"zeros nested in free-form metadata",
       R"({"tasks":[{"metadata":{"task":{"k":[[[)" + Repeat("0", 70000) + "]]]}}}]}", false},
      {"free-form values of every kind",
       R"({"tasks":[{"metadata":{"task":{)" +
           Repeat(R"("k#":[null,true,1.5,"s",")" + long_text + R"(",{"a":{}},[[]],"\u00e9\ud800)" + "\xff" + R"("])",
                  2000) +
           "}}}]}",
       false},
      {"a map of strings", R"({"tasks":[{"metadata":{"files":{)" + Repeat(R"("#":")" + long_text + R"(")", 3000) +
                               "}}}]}",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [charged, taken] =
        c.error_model ? ChargedAndTaken<ModelError>(c.text) : ChargedAndTaken<TaskCollection>(c.text);
    EXPECT_GE(charged, taken);
    // Charged as the heap takes the blocks: rounded up to 16 bytes each.
    EXPECT_LE(charged, 2 * taken);
  }
}

}  // namespace
}  // namespace sdk
