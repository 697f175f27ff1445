/*
 * Updates a running tracker's figures so that they alone never finish it.
 */
#include "src/tasks/progress/progress_tracker.h"

namespace kv::tasks {

void UpdateTrackerValue(ProgressTracker& tracker, std::int64_t total, std::int64_t done) {
  tracker.total = total;
  if (done < total) {
    tracker.value = done;
  } else if (total > 0) {
    // Total 10, done 12: value becomes 9.
    tracker.value = total - 1;
  }
}

}  // namespace kv::tasks
