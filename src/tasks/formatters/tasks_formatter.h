// A list of tasks as a table, or as the JSON forms of its tasks.
#pragma once

#include <string>
#include <vector>

#include "sdk/model_task.h"
#include "src/client/output/table_formatter.h"

namespace kv::tasks {

class TasksFormatter final : public client::TableFormatter {
 public:
  explicit TasksFormatter(std::vector<sdk::Task> tasks) : tasks_(std::move(tasks)) {}

  // Each task's JSON form followed by a line break; empty for no task.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override;

 private:
  // Default-style table: task id, name, comment, creator and the status of
  // the last execution, with the number of tasks as footer.
  client::formatter::Table MakeTable() const override;
  std::vector<sdk::Task> tasks_;
};

}  // namespace kv::tasks
