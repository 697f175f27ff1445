#include "src/tasks/progress/task_progress_formatter.h"

#include <algorithm>
#include <optional>

#include "src/client/output/stream_write.h"
#include "src/tasks/progress/background_read.h"
#include "src/tasks/progress/failed_reads.h"
#include "src/tasks/progress/progress_board.h"
#include "src/tasks/progress/progress_screen.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds kTail{2};
constexpr milliseconds kInterruptCheck{100};
constexpr milliseconds kLeastTickGap{900};
constexpr const char* kInterrupted = "interrupted";
constexpr const char* kOutputFailed = "the live display's output cannot be written";
constexpr const char* kOutOfMemory = "out of memory";
constexpr const char* kReadsInline = "The live display reads the server between its frames, not on a thread of its own";

// Ends the display on every way out of it, an exception included: the reads
// are stopped (cancelled, so that none is waited for, and their threads
// joined), then the screen gets its last text, unless the display ends for
// output that cannot be written.
template <class StopReads, class Close>
class DisplayEnd {
 public:
  DisplayEnd(StopReads stop_reads, Close close) : stop_reads_(std::move(stop_reads)), close_(std::move(close)) {}
  DisplayEnd(const DisplayEnd&) = delete;
  DisplayEnd& operator=(const DisplayEnd&) = delete;
  // Left by an exception: it goes on as it came, and a last text that cannot
  // be made or written (no memory left for it) is left out.
  ~DisplayEnd() {
    try {
      End(true);
    } catch (...) {
    }
  }

  // Stops the reads, then writes the last text when `close` says so; called
  // again, it does nothing.
  void End(bool close) {
    if (ended_) return;
    ended_ = true;
    stop_reads_();
    if (close) close_();
  }

 private:
  StopReads stop_reads_;
  Close close_;
  bool ended_ = false;
};

// A stop from the terminal held back for as long as the object lives, and
// whether one came, with its resumption, since the last hold.
class HeldStop {
 public:
  explicit HeldStop(Interrupt& interrupt) : stopped(interrupt.HoldStop()), interrupt_(interrupt) {}
  ~HeldStop() { interrupt_.ReleaseStop(); }
  HeldStop(const HeldStop&) = delete;
  HeldStop& operator=(const HeldStop&) = delete;

  const bool stopped;

 private:
  Interrupt& interrupt_;
};

}  // namespace

sdk::Status TaskProgressFormatter::JSON(std::ostream&) { return Follow(nullptr, {}); }

sdk::Status TaskProgressFormatter::String(std::ostream& out, const client::ProgressTarget& target) {
  return Follow(&out, target);
}

sdk::Status TaskProgressFormatter::Follow(std::ostream* out, const client::ProgressTarget& target) {
  const std::unique_ptr<Interrupt> interrupt = seams_.watch_interrupt();
  const sdk::Status status = Show(out, target, *interrupt);
  // A Ctrl-C that came at any moment of the display, its last tick and its
  // last text included, ends kv: it is never noted and then dropped.
  if (interrupt->Requested()) {
    interrupt->Reraise();
    return sdk::Error(kInterrupted);
  }
  return status;
}

sdk::Status TaskProgressFormatter::Show(std::ostream* out, const client::ProgressTarget& target,
                                        Interrupt& interrupt) {
  Clock& clock = *seams_.clock;
  // A read has no deadline of its own: the transport ends a read the server
  // leaves unanswered (30 s of silence), with words that say so, and the
  // display's own bound (FailedReads) cancels whatever is still running.
  const ThreadStarter& start = seams_.start_thread;
  BackgroundRead<ReadAnswer<sdk::TaskExecution>> execution_read(reads_.execution, ctx_, start);
  std::optional<BackgroundRead<ReadAnswer<std::vector<sdk::TaskNode>>>> nodes_read;
  if (out != nullptr && reads_.nodes) nodes_read.emplace(reads_.nodes, ctx_, start);
  // The run has started by now: a refused thread is no reason to leave it
  // unfollowed. Told once, before anything is drawn.
  const std::string& refusal =
      !execution_read.Refusal().empty() || !nodes_read ? execution_read.Refusal() : nodes_read->Refusal();
  if (!refusal.empty() && seams_.logger != nullptr) seams_.logger->Warning(kReadsInline, {{"error", refusal}});

  ProgressBoard board(clock.Monotonic());
  ProgressScreen screen(target.terminal, target.size);
  bool seen = false;  // the first execution came: drawing starts
  // The trackers drawn: none before the first execution came (the warning
  // line may show alone).
  const auto shown = [&] { return seen ? ProgressScreen::Trackers(board.Trackers()) : ProgressScreen::Trackers(); };
  // Whether kv is the terminal's foreground job, so that it may draw there:
  // while a job in the background (after `bg`, a stop and a continue from
  // elsewhere, or started with `&`), its frames would land among the shell's
  // lines and go back over them. Off a terminal nothing moves: always.
  const auto foreground = [&] { return !target.terminal || !target.foreground || target.foreground(); };
  // A frame was left out in the background: the shell wrote below the live
  // area meanwhile.
  bool away = false;
  // Makes a text of the screen's and writes it with a stop from the terminal
  // held back, so that Ctrl-Z takes effect between two texts: a text never
  // goes back over lines the shell wrote after a stop, whenever the stop
  // came. A frame is left out while kv is in the background; the first text
  // after it (a frame back in the foreground, or the last text) starts where
  // the cursor stands. Whether it was written (or left out), or why not: a
  // buffer on the way that ran out of memory is not an output that failed.
  const auto draw = [&](auto make, bool last) {
    const HeldStop held(interrupt);
    if (held.stopped) screen.Resumed();
    const bool here = foreground();
    if (!here || away) screen.Resumed();
    away = !here;
    if (!here && !last) return client::StreamWrite::kWritten;
    const auto text = make();
    return client::WriteAndFlush(*out, [&text](std::ostream& to) { to << text; });
  };
  // How the last text went: one that memory ran out for makes a display
  // that ended well end as out of memory. (One the output did not take
  // fails the run as its output: the caller finds the output failed.)
  client::StreamWrite last_text = client::StreamWrite::kWritten;
  DisplayEnd end(
      [&]() noexcept {
        execution_read.Stop();
        if (nodes_read) nodes_read->Stop();
      },
      [&] {
        if (out != nullptr) last_text = draw([&] { return screen.Close(shown(), clock.Monotonic()); }, true);
      });

  std::optional<std::chrono::steady_clock::time_point> tail_end;
  FailedReads execution_failures(clock.Monotonic(), "the execution");
  FailedReads node_failures(clock.Monotonic(), "the processed nodes");
  // The nodes as they stand at the end: a listing asked for after the final
  // execution came, and whether it came. A listing sent before may have been
  // answered before the execution ended, so the display waits for one sent
  // after, whatever its tail (a long listing may take longer).
  bool listing_asked_after_end = false;
  bool listing_after_end = false;

  // The tick schedule: when the coming tick is due and when the one before
  // it was. A tick runs when its time has come, a little late when a sleep
  // overshoots; the schedule is kept all the same.
  auto tick = clock.Monotonic() + seconds(1);
  auto last_tick = clock.Monotonic();
  // Ends the display on Ctrl-C: the reads stop and the frame gets its last
  // text; Follow hands the signal back.
  const auto interrupted = [&] {
    if (!interrupt.Requested()) return false;
    end.End(true);
    return true;
  };
  for (;;) {
    // Wait for the next second, looking for Ctrl-C meanwhile; also when the
    // tick is due already (reads between the frames that took longer than
    // the gap to it).
    for (auto now = clock.Monotonic();; now = clock.Monotonic()) {
      if (interrupted()) return sdk::Error(kInterrupted);
      if (now >= tick) break;
      clock.Sleep(std::min<milliseconds>(kInterruptCheck, std::chrono::ceil<milliseconds>(tick - now)));
    }
    const auto now = clock.Monotonic();
    // One tick a second. After a stall the next one comes nearly a second
    // later, never at once: reads are never sent in a burst to catch up.
    const auto next_tick = std::max(tick + seconds(1), now + kLeastTickGap);

    if (auto answer = execution_read.Take()) {
      if (!*answer) {
        execution_failures.Failure(answer->error());
      } else {
        execution_failures.Success(now);
        seen = true;
        const sdk::TaskExecution& execution = **answer;
        if (IsFinalStatus(execution.GetProgress())) {
          board.ApplyFinalExecution(execution);
          // The answer taken now came from the read sent at the last tick
          // (or still running then): the final state counts as seen at that
          // tick, and the tail is counted from there on the schedule.
          tail_end = last_tick + (out != nullptr ? kTail : seconds(0));
        } else {
          board.ApplyExecution(execution);
        }
      }
    }
    if (nodes_read) {
      if (auto answer = nodes_read->Take()) {
        if (!*answer) {
          node_failures.Failure(answer->error());
        } else {
          node_failures.Success(now);
          board.ApplyNodes(std::move(**answer), now);
          listing_after_end = listing_after_end || listing_asked_after_end;
        }
      }
    }
    // Checked at every tick, not only when a failure comes: a read that
    // waits out the silence bound must not hold the display past the bound.
    if (out != nullptr) {
      std::string warning = execution_failures.Warning(now);
      screen.SetWarning(warning.empty() ? node_failures.Warning(now) : std::move(warning));
    }
    if (execution_failures.GiveUp(now)) {
      end.End(true);
      return sdk::Error(execution_failures.LastError());
    }
    if (node_failures.GiveUp(now)) {
      end.End(true);
      return sdk::Error("Can't read the processed nodes: " + node_failures.LastError());
    }
    board.MarkFinished(now);
    if (tail_end && tick >= *tail_end && (!nodes_read || listing_after_end)) break;
    // An output that cannot be written ends the display at once: following
    // the execution to its end would only fail later.
    if (out != nullptr) {
      const client::StreamWrite written = draw([&] { return screen.Frame(shown(), now); }, false);
      // Memory that ran out while the frame was written leaves the output
      // as it was: the last text is tried, as when an exception ends the
      // display.
      if (written == client::StreamWrite::kOutOfMemory) {
        end.End(true);
        return sdk::Error::OutOfMemory(kOutOfMemory);
      }
      if (written == client::StreamWrite::kFailed) {
        end.End(false);
        return sdk::Error(kOutputFailed);
      }
    }
    // The nodes gone from the listing go once their lines are written (or
    // at once while nothing is drawn yet).
    board.Forget([&](const ProgressTracker& tracker) { return screen.LetGo(tracker) || !seen; });

    // A read between the frames runs here, and may take a while: Ctrl-C is
    // looked for as soon as it ends.
    if (!tail_end && execution_read.Ask() && interrupted()) return sdk::Error(kInterrupted);
    if (nodes_read && !listing_after_end && nodes_read->Ask() && tail_end) listing_asked_after_end = true;
    last_tick = tick;
    tick = next_tick;
  }
  end.End(true);
  if (last_text == client::StreamWrite::kOutOfMemory) return sdk::Error::OutOfMemory(kOutOfMemory);
  return std::nullopt;
}

}  // namespace kv::tasks
