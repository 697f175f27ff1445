// Memory that cannot be had, made to fail on purpose (failing_allocations.h):
// a shown value's copy then fails as an ordinary exception, a string
// stream's text is never cut short silently, and a failed stream fails the
// run. (kv under a real address-space limit: tests/e2e/kv_binary_test.cpp.)
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "src/client/formatter/value.h"
#include "src/client/output/output_failure.h"
#include "src/client/output/text_stream.h"
#include "src/utils/console.h"
#include "tests/kv/failing_allocations.h"

namespace kv::client {
namespace {

using test::FailingAllocations;

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(OutOfMemory, AShownValueWhoseCopyFailsThrowsAndLeavesItsTargetAsItWas) {
  using formatter::Value;
  const Value text(std::string(2 * kMiB, 'x'));
  const Value list(Value::List{1, text});
  Value target("kept");
  FailingAllocations failing(kMiB);
  EXPECT_THROW(Value copy(text), std::bad_alloc);
  EXPECT_THROW(Value copy(list), std::bad_alloc);
  // A row built from an initializer list copies each cell.
  EXPECT_THROW((std::vector<Value>{"a", text}), std::bad_alloc);
  EXPECT_THROW(target = text, std::bad_alloc);
  EXPECT_EQ(target, Value("kept"));
}

TEST(OutOfMemory, AStringStreamThatCannotGrowThrowsInsteadOfCuttingItsText) {
  const std::string long_text(4 * kMiB, 'x');
  FailingAllocations failing(kMiB);
  EXPECT_THROW(TextOf([&](std::ostream& out) { out << "head " << long_text << " tail\n"; }), std::bad_alloc);
}

// A stream that failed with no write failing (the failure a string stream
// or a filter swallowed) fails the run.
TEST(OutOfMemory, AFailedStreamFailsTheRun) {
  TestConsole console;
  EXPECT_FALSE(OutputFailure(console));
  console.Out() << "part";
  console.Out().setstate(std::ios::badbit);
  const auto failure = OutputFailure(console);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, cli::Failure::Kind::kOrdinary);
  EXPECT_EQ(failure->message, "write standard output: the output could not be made in full");
}

}  // namespace
}  // namespace kv::client
