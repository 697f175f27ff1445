// A list of tasks as a table, or as the JSON forms of its tasks.
#pragma once

#include <string>
#include <vector>

#include "sdk/model_task.h"
#include "src/client/formatter/table.h"
#include "src/client/output/print.h"

namespace kv::tasks {

class TasksFormatter final : public client::Formatter {
 public:
  explicit TasksFormatter(std::vector<sdk::Task> tasks) : tasks_(std::move(tasks)) {}

  // Each task's JSON form followed by a line break; empty for no task.
  sdk::Expected<std::string> JSON() const override;
  // Default-style table: task id, name, comment, creator and the status of
  // the last execution, with the number of tasks as footer.
  std::string String() const override;
  // The same table, handed over line by line.
  void StringLines(const client::TextLineSink& sink) const override;

 private:
  client::formatter::Table MakeTable() const;
  std::vector<sdk::Task> tasks_;
};

}  // namespace kv::tasks
