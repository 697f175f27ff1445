// The live display with its reads on threads of their own: answers cross
// from the reading threads to the drawing one, and every thread is joined
// before the display returns, also when it gives up or is interrupted.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "src/tasks/progress/task_progress_formatter.h"
#include "tests/support/fake_clock.h"

namespace kv::tasks {
namespace {

using namespace std::chrono_literals;

// Moves a second of display time per real millisecond, so the threads really
// run side by side while the test stays short.
std::shared_ptr<Clock> QuickClock() {
  auto clock = std::make_shared<test::FakeClock>(std::chrono::system_clock::time_point{});
  clock->SetRealPace(1000);
  return clock;
}

class NoInterrupt final : public Interrupt {
 public:
  bool Requested() const override { return false; }
  void Reraise() override {}
};

TEST(TaskProgressThreads, ReadsOnTheirOwnThreadsEndJoined) {
  for (int final_after : {1, 5, 20}) {
    std::atomic<int> execution_reads{0};
    std::atomic<int> node_reads{0};
    ProgressReads reads;
    reads.execution = [&](const sdk::Context&) -> ReadAnswer<sdk::TaskExecution> {
      sdk::TaskExecution e;
      const int n = ++execution_reads;
      e.SetProgress(n >= final_after ? 0x20 : 0x10);
      e.SetSizeTodo(100);
      e.SetSizeDone(n >= final_after ? 100 : n * 5);
      return e;
    };
    reads.nodes = [&](const sdk::Context&) -> ReadAnswer<std::vector<sdk::TaskNode>> {
      ++node_reads;
      sdk::TaskNode node;
      node.SetId("n");
      node.SetStatus("progress");
      node.SetSize(10);
      node.SetSizeDone(node_reads.load() % 10);
      return std::vector<sdk::TaskNode>{node};
    };
    ProgressSeams seams{
        .clock = QuickClock(),
        .watch_interrupt = []() -> std::unique_ptr<Interrupt> { return std::make_unique<NoInterrupt>(); },
        .threaded = true};
    TaskProgressFormatter display(std::move(reads), sdk::Context::Background(), seams);
    std::ostringstream out;
    EXPECT_FALSE(display.String(out, {.terminal = true, .size = [] { return TerminalSize{80, 24}; }}));
    EXPECT_EQ(execution_reads.load(), final_after);
    EXPECT_NE(out.str().find("done!"), std::string::npos);
  }
}

TEST(TaskProgressThreads, GivingUpJoinsTheReads) {
  ProgressReads reads;
  reads.execution = [](const sdk::Context&) -> ReadAnswer<sdk::TaskExecution> {
    return std::unexpected(ReadFailure{"Task execution not found", 404});
  };
  ProgressSeams seams{.clock = QuickClock(),
                      .watch_interrupt = []() -> std::unique_ptr<Interrupt> { return std::make_unique<NoInterrupt>(); },
                      .threaded = true};
  TaskProgressFormatter display(std::move(reads), sdk::Context::Background(), seams);
  std::ostringstream out;
  auto error = display.String(out, {});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text(), "Task execution not found");
}

TEST(TaskProgressThreads, AReadThatHangsDoesNotHoldTheDisplayPastItsBound) {
  // The first read fails, every later one hangs until it is cancelled: the
  // display gives up on time with the failure it has, and the hanging read
  // is cancelled and joined.
  std::atomic<int> execution_reads{0};
  ProgressReads reads;
  reads.execution = [&](const sdk::Context& ctx) -> ReadAnswer<sdk::TaskExecution> {
    if (++execution_reads > 1) {
      while (!ctx.Done()) std::this_thread::sleep_for(1ms);
    }
    return std::unexpected(ReadFailure{"connection refused", 0});
  };
  auto clock = std::make_shared<test::FakeClock>(std::chrono::system_clock::time_point{});
  clock->SetRealPace(1000);
  ProgressSeams seams{.clock = clock,
                      .watch_interrupt = []() -> std::unique_ptr<Interrupt> { return std::make_unique<NoInterrupt>(); },
                      .threaded = true};
  TaskProgressFormatter display(std::move(reads), sdk::Context::Background(), seams);
  std::ostringstream out;
  auto error = display.String(out, {.terminal = true, .size = [] { return TerminalSize{80, 24}; }});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text(), "connection refused");
  EXPECT_EQ(execution_reads.load(), 2);
  EXPECT_LE(clock->Elapsed(), 181s);
}

}  // namespace
}  // namespace kv::tasks
