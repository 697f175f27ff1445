// The result of admin logs: the server's log entries, printed from the last
// of the answer to the first.
#pragma once

#include <string>
#include <vector>

#include "sdk/model_log.h"
#include "src/client/output/print.h"

namespace kv::admin {

class LogsFormatter final : public client::Formatter {
 public:
  // The entries in the order of the answer.
  explicit LogsFormatter(std::vector<sdk::Log> logs) : logs_(std::move(logs)) {}

  // Each entry's JSON form, last entry first, each followed by a line break.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override;
  // One line per entry, last entry first:
  //   Jul 10 09:15:02 WARN host-1 mover: disk almost full
  // the time in the offset the entry carries, the level in capitals, and the
  // message without its trailing line breaks; written as they are made, and
  // a line break.
  void WriteText(std::ostream& out, bool colors) const override;

 private:
  void WriteLines(std::ostream& out) const;
  std::vector<sdk::Log> logs_;
};

}  // namespace kv::admin
