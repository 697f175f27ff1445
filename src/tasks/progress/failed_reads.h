// The reads of the live display that fail in a row (those of the execution,
// or those of its processed nodes: each has a row of its own), and what the
// display makes of them. From the third failure in a row it says so on a
// line of its own: what could not be read, the last error's cause, when the
// last good read was, and the request that failed when the transport names
// one. It gives up after 10 failures in a row answered 4xx (other than 408
// and 429: such an answer will not mend itself), or once the reads still
// fail 3 minutes after the last good read (after the display's start when
// none came yet), however many reads that took: a server that refuses at
// once and one whose every read waits out the 30 s of silence are given up
// in the same time. A read that ran out of memory is given up at once: the
// run ends as any run does that runs out of memory.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "src/tasks/progress/task_progress_formatter.h"

namespace kv::tasks {

class FailedReads {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // `what` names what the reads read, in the warning ("the execution").
  FailedReads(TimePoint start, std::string what) : what_(std::move(what)), last_good_(start) {}

  // A good read taken at `now` ends the row.
  void Success(TimePoint now);
  void Failure(const ReadFailure& failure);

  // Whether the display gives up at `now`.
  bool GiveUp(TimePoint now) const;
  // The line that says the reads fail, coloured, or empty while the row is
  // shorter than three. The server's words in it are made safe to show.
  std::string Warning(TimePoint now) const;
  // The message of the last failure: the display's error when it gives up.
  const std::string& LastError() const { return last_error_; }

 private:
  std::string what_;
  TimePoint last_good_;
  bool any_good_ = false;
  int row_ = 0;
  // The 4xx answers that will not mend, in a row.
  int client_row_ = 0;
  bool out_of_memory_ = false;
  std::string last_error_;
};

}  // namespace kv::tasks
