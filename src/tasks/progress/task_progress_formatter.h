// The live display of a task execution: it reads the execution and its
// processed nodes once a second and draws a tracker for the bytes, one for
// the items and one per processed node, until the execution reaches a final
// state; two seconds later it ends, once it has shown a listing of the nodes
// asked for after the final state came (a listing sent before may predate
// the end). It holds the trackers of the nodes the latest listing names: a
// node gone from it is written as it last stood, then let go. The caller
// then reads the execution once more and prints it.
//
// Each read runs on a thread of its own, so a slow server never stops the
// drawing (where the system refuses a thread, the read runs between frames,
// with a warning); the transport ends a read the server leaves unanswered for 30
// seconds ("no answer from the server for 30 s"). A failed read is tried
// again a second later. The execution's reads and the node listings each
// count their failures in a row (FailedReads): from the third a line below
// the trackers says so; the display gives up after 10 in a row answered 4xx
// (other than 408 and 429), or when they still fail 3 minutes after the last
// good read, and at once when a read ran out of memory. A frame that cannot
// be written ends it at once, with an error: "out of memory" when a buffer
// on the way ran out of memory (a filter of the colours), else the
// output's. Whatever ends it, an exception
// included, cancels its reads (none is waited for), stops and joins its
// threads and writes its last text before it returns; only the calling
// thread writes. A Ctrl-C ends it at any moment (while its reads run between
// its frames, once the read under way ends): kv then ends by SIGINT.
//
// On a terminal it draws only while kv is the terminal's foreground job: in
// the background (`bg`, a continue sent from elsewhere, `&`) it follows the
// run without drawing, and back in the foreground its next frame starts
// where the cursor stands, below the shell's lines. Its last text is
// written wherever kv stands.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/model_task_execution.h"
#include "sdk/model_task_node.h"
#include "src/client/output/progress_formatter.h"
#include "src/utils/clock.h"
#include "src/utils/logger.h"
#include "src/utils/seams.h"
#include "src/utils/thread_start.h"

namespace kv::tasks {

// A failed read: the message to report should the display give up, the
// answer's HTTP status (0 when none came), and whether the read ran out of
// memory (the display then ends at once with this message).
struct ReadFailure {
  std::string message;
  int status = 0;
  bool out_of_memory = false;
};
template <class T>
using ReadAnswer = std::expected<T, ReadFailure>;

// The two reads, each sent again and again unchanged with the call context
// it is given.
struct ProgressReads {
  std::function<ReadAnswer<sdk::TaskExecution>(const sdk::Context&)> execution;
  // The processed nodes to show; empty when none are (and in JSON mode).
  std::function<ReadAnswer<std::vector<sdk::TaskNode>>(const sdk::Context&)> nodes;
};

// The display's part of the run's seams.
struct ProgressSeams {
  std::shared_ptr<Clock> clock;
  InterruptWatch watch_interrupt;
  // Starts the threads the reads run on (the program's: StartThread). None,
  // or a thread the system refuses, leaves the reads inline, between the
  // frames: tests run them so, in a fixed order; the program goes on so,
  // slower to notice Ctrl-C while a read waits.
  ThreadStarter start_thread = {};
  // Where a refused thread is told, before the first frame; none: untold.
  Logger* logger = nullptr;
};

class TaskProgressFormatter final : public client::ProgressFormatter {
 public:
  TaskProgressFormatter(ProgressReads reads, sdk::Context ctx, ProgressSeams seams)
      : reads_(std::move(reads)), ctx_(std::move(ctx)), seams_(std::move(seams)) {}

  // Waits, writing nothing, until the execution reaches a final state.
  sdk::Status JSON(std::ostream& out) override;
  sdk::Status String(std::ostream& out, const client::ProgressTarget& target) override;

 private:
  // Follows the execution; draws on `out` unless it is null. Hands back a
  // Ctrl-C that came at any moment of it.
  sdk::Status Follow(std::ostream* out, const client::ProgressTarget& target);
  // Follows the execution, watching `interrupt`.
  sdk::Status Show(std::ostream* out, const client::ProgressTarget& target, Interrupt& interrupt);

  ProgressReads reads_;
  sdk::Context ctx_;
  ProgressSeams seams_;
};

}  // namespace kv::tasks
