/*
 * Renders one execution either as JSON, straight from the model, or as labelled lines. The text
 * form places the lines of the execution's task, written by WriteTaskLines, between the
 * execution's own id and its progress figures.
 */
#include "src/tasks/formatters/execution_formatter.h"

#include "sdk/model_task.h"
#include "src/client/formatter/dual_transformer.h"
#include "src/client/formatter/value.h"
#include "src/client/output/write_val.h"
#include "src/client/take_field.h"
#include "src/tasks/formatters/task_formatter.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {

sdk::Status ExecutionFormatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  return client::WriteCheckedJSON(JSONIndent(), sink, [this](sdk::JsonWriter& w) {
    sdk::internal::WriteValue(w, execution_);
    w.Between("\n");
  });
}

void ExecutionFormatter::WriteText(std::ostream& out, bool colors) const {
  WriteLines(out, colors);
  out << '\n';
}

void ExecutionFormatter::WriteLines(std::ostream& out, bool colors) const {
  using client::formatter::Value;
  client::WriteVal(out, "ID", client::formatter::ShownRef{client::FieldText(execution_.GetIdOk())}, {}, colors);
  // The task's lines from the task itself: no copy of a long name.
  const sdk::Task none;
  // task points into execution_, so nothing is copied. An execution without a task uses the empty
  // one, which keeps WriteTaskLines free of a null case.
  auto [task, present] = execution_.GetTaskOk();
  WriteTaskLines(out, present ? *task : none, colors);
  // The pair is ordered done first, then total; swapping them would still compile but show the
  // progress reversed.
  client::WriteVal(out, "Nodes",
                   client::formatter::DualTransformer(
                       Value::Pair(execution_.GetNodesDone(), execution_.GetNodesTodo())),
                   {}, colors);
  client::WriteVal(out, "Size",
                   client::formatter::ByteDualTransformer(
                       Value::Pair(execution_.GetSizeDone(), execution_.GetSizeTodo())),
                   {}, colors);
  client::WriteVal(out, "Status", GetTaskStatus(execution_.GetProgress()), {}, colors);
}

}  // namespace kv::tasks
