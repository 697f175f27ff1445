// An answer cut off at any byte (a dropped connection, a proxy's limit) reads
// to a clean error, into a model and through the plain reader: never a crash,
// never a byte read past its end, never success unless the cut is itself a
// complete document. Each cut is held in a heap buffer of exactly its size,
// so the address sanitizer sees any byte read beyond it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "sdk/core/json_reader.h"
#include "sdk/core/json_value.h"
#include "sdk/core/model_support.h"
#include "sdk/model_task_collection.h"
#include "sdk/model_task_execution.h"

namespace sdk {
namespace {

// A task list as the server sends it: nested records, the task and execution
// that contain each other, free-form metadata, string escapes (a surrogate
// pair among them), every number form, date-times, booleans and nulls, with
// "recursive":true near the end.
constexpr std::string_view kTaskList =
    R"({"count":2,"tasks":[{"id":"65a1b2c3d4e5f60718293a4b","name":"n\u00e9 \"q\"\n\\\/\ud83d\ude00","comment":null,)"
    R"("updated_at":"2024-02-03T04:05:06.700+02:00","metadata":{"task":{"k":[1,-2.5e-3,"x",null,false,{}]},)"
    R"("files":{"a":"b"}},"last_execution":{"id":"e1","progress":42,"size_todo":5000000000,"bandwidth":1.5E+2,)"
    R"("finished_at":"2024-02-03T04:05:06Z","task":{"name":"inner","last_execution":null}},)"
    R"("options":{"priority":5,"barcodes":["A1","B2"],"overwrite":false,"recursive":true}},)"
    R"({"name":"second","options":{"context_uid":-1,"recursive":true}}]})";

// A copy of text in a heap buffer of exactly its size.
std::unique_ptr<char[]> Exact(std::string_view text) {
  std::unique_ptr<char[]> buffer(new char[text.empty() ? 1 : text.size()]);
  if (!text.empty()) std::memcpy(buffer.get(), text.data(), text.size());
  return buffer;
}

// Reads `text` three ways through the plain reader; true when each of them
// succeeds, false when each fails (a disagreement fails the test).
bool PlainReadersAccept(std::string_view text) {
  JsonReader skipped(text);
  skipped.SkipValue();
  const bool skip_ok = !skipped.Finish().has_value();

  JsonReader free_form(text);
  JsonValue value;
  free_form.ReadValue(value);
  const bool value_ok = !free_form.Finish().has_value();

  JsonReader raw_reader(text);
  std::string_view raw;
  raw_reader.ReadRaw(raw);
  const bool raw_ok = !raw_reader.Finish().has_value();

  EXPECT_EQ(skip_ok, value_ok);
  EXPECT_EQ(skip_ok, raw_ok);
  return skip_ok && value_ok && raw_ok;
}

TEST(JsonReaderTruncatedTest, TheWholeAnswerReads) {
  TaskCollection list;
  const Status status = UnmarshalJSON(kTaskList, list);
  ASSERT_FALSE(status.has_value()) << status->Text();
  ASSERT_EQ(list.GetTasks().size(), 2u);
  EXPECT_EQ(list.GetTasks()[0].GetName(), "n\u00e9 \"q\"\n\\/\U0001F600");
  EXPECT_EQ(list.GetTasks()[0].GetLastExecution().GetSizeTodo(), 5000000000);
  EXPECT_TRUE(list.GetTasks()[1].GetOptions().GetRecursive());
  EXPECT_TRUE(PlainReadersAccept(kTaskList));
}

// No cut short of the end is a complete document: every one is an error, and
// a model read from it is left as it was.
TEST(JsonReaderTruncatedTest, EveryCutOfATaskListIsAnError) {
  for (size_t n = 0; n < kTaskList.size(); ++n) {
    const auto held = Exact(kTaskList.substr(0, n));
    const std::string_view cut(held.get(), n);
    SCOPED_TRACE(testing::Message() << "cut at " << n << ": ..." << cut.substr(n > 24 ? n - 24 : 0));

    TaskCollection list;
    list.SetCount(7);
    EXPECT_TRUE(UnmarshalJSON(cut, list).has_value());
    EXPECT_EQ(list.GetCount(), 7);
    EXPECT_FALSE(list.HasTasks());

    EXPECT_FALSE(PlainReadersAccept(cut));
  }
}

// Top-level scalars, where some cuts are complete documents of their own
// ("-1", "-12.5", "true"): those read, every other cut is an error.
TEST(JsonReaderTruncatedTest, CutsOfScalarsReadOnlyWhenComplete) {
  const struct {
    std::string_view text;
    std::set<size_t> complete;  // the cut lengths that are whole documents
  } cases[] = {
      {"-12.5e+3", {2, 3, 5, 8}},
      {"0.0E-0 ", {1, 3, 6, 7}},
      {"true ", {4, 5}},
      {"false", {5}},
      {"null", {4}},
      {R"("a\u00e9\"b")", {12}},
      {" [1,[],{}] ", {10, 11}},
  };
  for (const auto& c : cases) {
    for (size_t n = 0; n <= c.text.size(); ++n) {
      const auto held = Exact(c.text.substr(0, n));
      const std::string_view cut(held.get(), n);
      SCOPED_TRACE(testing::Message() << "'" << cut << "'");
      EXPECT_EQ(PlainReadersAccept(cut), c.complete.count(n) == 1);
    }
  }
}

}  // namespace
}  // namespace sdk
