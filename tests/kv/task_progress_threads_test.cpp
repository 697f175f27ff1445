// The live display with its reads on threads of their own: answers cross
// from the reading threads to the drawing one, and every thread is joined
// before the display returns, also when it gives up or is interrupted.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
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
        .start_thread = StartThread};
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
                      .start_thread = StartThread};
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
                      .start_thread = StartThread};
  TaskProgressFormatter display(std::move(reads), sdk::Context::Background(), seams);
  std::ostringstream out;
  auto error = display.String(out, {.terminal = true, .size = [] { return TerminalSize{80, 24}; }});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text(), "connection refused");
  EXPECT_EQ(execution_reads.load(), 2);
  EXPECT_LE(clock->Elapsed(), 181s);
}

// A node listing that never answers: it holds its call until the call is
// cancelled, and notes that it was, so that a test can wait for it to be
// under way.
class HeldListing {
 public:
  ReadAnswer<std::vector<sdk::TaskNode>> Read(const sdk::Context& ctx) {
    {
      std::lock_guard lock(mutex_);
      ++started_;
      changed_.notify_all();
    }
    // A display that did not cancel it would wait here: past a minute the
    // read gives up, not cancelled, and the test fails instead of hanging.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!ctx.Done() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    std::lock_guard lock(mutex_);
    cancelled_ += ctx.Done();
    ++ended_;
    return std::unexpected(ReadFailure{"request cancelled", 0});
  }
  void WaitUntilUnderWay() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_ > 0; });
  }
  int Started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  int Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int ended_ = 0;
  int cancelled_ = 0;
};

TEST(TaskProgressThreads, AnExceptionLeavingTheDisplayCancelsItsReadsAndClosesTheScreen) {
  // Memory that cannot be had, in the execution's second read or while a
  // frame is drawn (the terminal's size read for the first frame after the
  // trackers were drawn), each once the node listing is under way. The
  // listing holds its call until it is cancelled: the display must cancel
  // it, join its thread and write its last text before the exception goes
  // on, never wait for the listing.
  for (const bool in_read : {true, false}) {
    SCOPED_TRACE(in_read ? "in the execution's read" : "while drawing");
    auto listing = std::make_shared<HeldListing>();
    ProgressReads reads;
    reads.execution = [listing, in_read, n = 0](const sdk::Context&) mutable -> ReadAnswer<sdk::TaskExecution> {
      if (in_read && ++n == 2) {
        listing->WaitUntilUnderWay();
        throw std::bad_alloc();
      }
      sdk::TaskExecution e;
      e.SetProgress(0x10);
      e.SetSizeTodo(100);
      e.SetSizeDone(10);
      return e;
    };
    reads.nodes = [listing](const sdk::Context& ctx) { return listing->Read(ctx); };
    ProgressSeams seams{
        .clock = QuickClock(),
        .watch_interrupt = []() -> std::unique_ptr<Interrupt> { return std::make_unique<NoInterrupt>(); },
        .start_thread = StartThread};
    TaskProgressFormatter display(std::move(reads), sdk::Context::Background(), seams);
    std::ostringstream out;
    const auto size = [&out, &listing, in_read, thrown = false]() mutable {
      if (!in_read && !thrown && out.str().find("Processed size") != std::string::npos) {
        listing->WaitUntilUnderWay();
        thrown = true;
        throw std::bad_alloc();
      }
      return TerminalSize{80, 24};
    };
    EXPECT_THROW(display.String(out, {.terminal = true, .size = size}), std::bad_alloc);
    EXPECT_EQ(listing->Started(), 1);
    EXPECT_EQ(listing->Ended(), 1);
    EXPECT_EQ(listing->Cancelled(), 1);
    // The last text went back over the live area and wrote the trackers as
    // they stood.
    const std::string text = out.str();
    const size_t last = text.rfind("\x1b[J");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_NE(text.find("Processed size", last), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
  }
}

}  // namespace
}  // namespace kv::tasks
