// One line of the live display: a message, a total, a value, its units and
// whether it ended well or badly.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kv::tasks {

enum class TrackerUnits { kBytes, kNumbers };

struct ProgressTracker {
  std::string message = {};
  std::int64_t total = 0;
  std::int64_t value = 0;
  TrackerUnits units = TrackerUnits::kBytes;
  bool done = false;
  bool errored = false;
  // When the tracker was added, and when it stopped (it was first seen
  // finished, or its node left the listing): the elapsed time stops there,
  // and its line is written for good.
  std::chrono::steady_clock::time_point started = {};
  std::optional<std::chrono::steady_clock::time_point> finished_at = {};

  // Finished once its value reaches a total above 0, or once it is marked
  // done or errored.
  bool Finished() const { return done || errored || (total > 0 && value >= total); }
};

// Sets the total; the value becomes `done` while it is below the total, else
// the total minus 1 when the total is above 0, else it stays. A running
// tracker therefore never reaches its total: only the final figures finish
// it.
void UpdateTrackerValue(ProgressTracker& tracker, std::int64_t total, std::int64_t done);

}  // namespace kv::tasks
