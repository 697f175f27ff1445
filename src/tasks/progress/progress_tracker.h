// One line of the live display: a message, a total, a value, its units and
// whether it ended well or badly.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::tasks {

enum class TrackerUnits { kBytes, kNumbers };

// A tracker's message, in parts: texts of its own ("Processed size", the
// brackets around a status) shown as they are, and texts from the server (a
// node's status, error and path) kept as they came and made into shown text
// (client::ShownText) only when the line is drawn, and then only as far as
// the line needs: a long path is not held a second time as shown text.
class TrackerMessage {
 public:
  struct Part {
    std::string text;
    bool from_server = false;
  };

  TrackerMessage() = default;
  TrackerMessage(std::string text) { Add(std::move(text)); }  // NOLINT: implicit, a message of its own text
  TrackerMessage(const char* text) : TrackerMessage(std::string(text)) {}  // NOLINT

  // Adds a text of the program's own.
  void Add(std::string text) {
    if (!text.empty()) parts_.push_back({std::move(text), false});
  }
  // Adds a text from the server.
  void AddFromServer(std::string text) {
    if (!text.empty()) parts_.push_back({std::move(text), true});
  }
  bool Empty() const { return parts_.empty(); }
  const std::vector<Part>& Parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
};

struct ProgressTracker {
  TrackerMessage message = {};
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
