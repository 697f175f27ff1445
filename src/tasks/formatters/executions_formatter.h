// A task's executions as a table, or as the JSON forms of its executions.
#pragma once

#include <string>
#include <vector>

#include "sdk/model_task_execution.h"
#include "src/client/output/table_formatter.h"

namespace kv::tasks {

// The settings of the executions table, in order: "Started at" and
// "Finished at" as local times to the minute, "Nodes" and "Size" as
// done / total.
std::vector<client::formatter::ColumnConfig> GetColumnConfigs();

class ExecutionsFormatter final : public client::TableFormatter {
 public:
  explicit ExecutionsFormatter(std::vector<sdk::TaskExecution> executions) : executions_(std::move(executions)) {}

  // Each execution's JSON form followed by a line break; empty for none.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override;

 private:
  // Rounded table: id, start time (from the id), finish time, nodes, size,
  // status. An id that is not an object id shows as 24 zeros.
  client::formatter::Table MakeTable() const override;
  std::vector<sdk::TaskExecution> executions_;
};

}  // namespace kv::tasks
