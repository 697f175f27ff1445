// One task execution as labelled lines, or as its JSON form.
#pragma once

#include <ostream>
#include <string>

#include "sdk/model_task_execution.h"
#include "src/client/output/print.h"

namespace kv::tasks {

class ExecutionFormatter final : public client::Formatter {
 public:
  explicit ExecutionFormatter(sdk::TaskExecution execution) : execution_(std::move(execution)) {}

  // The execution's JSON form, one blank of indent per level, and a line
  // break.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override;
  // "ID", the lines of its task, "Nodes" and "Size" as done / total, and
  // "Status", written as they are made, then a line break.
  void WriteText(std::ostream& out, bool colors) const override;

 private:
  void WriteLines(std::ostream& out, bool colors) const;

  sdk::TaskExecution execution_;
};

}  // namespace kv::tasks
