// A task's executions as a table, or as the JSON forms of its executions.
#pragma once

#include <string>
#include <vector>

#include "sdk/model_task_execution.h"
#include "src/client/formatter/table.h"
#include "src/client/output/print.h"

namespace kv::tasks {

// The settings of the executions table, in order: "Started at" and
// "Finished at" as local times to the minute, "Nodes" and "Size" as
// done / total.
std::vector<client::formatter::ColumnConfig> GetColumnConfigs();

class ExecutionsFormatter final : public client::Formatter {
 public:
  explicit ExecutionsFormatter(std::vector<sdk::TaskExecution> executions) : executions_(std::move(executions)) {}

  // Each execution's JSON form followed by a line break; empty for none.
  sdk::Expected<std::string> JSON() const override;
  // Rounded table: id, start time (from the id), finish time, nodes, size,
  // status. An id that is not an object id shows as 24 zeros.
  std::string String() const override;
  // The same table, handed over line by line.
  void StringLines(const client::TextLineSink& sink) const override;

 private:
  client::formatter::Table MakeTable() const;
  std::vector<sdk::TaskExecution> executions_;
};

}  // namespace kv::tasks
