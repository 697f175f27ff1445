// The result of admin logs: the server's log entries, printed from the last
// of the answer to the first.
#pragma once

#include <string>
#include <vector>

#include "sdk/model_log.h"
#include "src/client/output/print.h"

namespace kv::admin {

class LogsFormatter final : public client::TextFormatter {
 public:
  // The entries in the order of the answer.
  explicit LogsFormatter(std::vector<sdk::Log> logs) : logs_(std::move(logs)) {}

  // Each entry's JSON form, last entry first, each followed by a line break.
  sdk::Expected<std::string> JSON() const override;
  // One line per entry, last entry first:
  //   Jul 10 09:15:02 WARN host-1 mover: disk almost full
  // the time in the offset the entry carries, the level in capitals, and the
  // message without its trailing line breaks.
  std::string String() const override;

 private:
  std::vector<sdk::Log> logs_;
};

}  // namespace kv::admin
