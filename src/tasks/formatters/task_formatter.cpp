/*
 * Renders one task as JSON or as labelled lines. WriteTaskLines is a free function because
 * ExecutionFormatter writes the same lines inside its own output.
 */
#include "src/tasks/formatters/task_formatter.h"

#include "sdk/model_task_execution.h"
#include "src/client/formatter/value.h"
#include "src/client/output/write_val.h"
#include "src/client/take_field.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {

// Ends without the closing blank line, which each caller adds after its last line; adding it here
// would split the lines of an execution in two.
void WriteTaskLines(std::ostream& out, const sdk::Task& task, bool colors) {
  // The server's texts are referred to and written as they are shown.
  using client::FieldText;
  using client::formatter::ShownRef;
  client::WriteVal(out, "Task ID", ShownRef{FieldText(task.GetIdOk())}, {}, colors);
  client::WriteVal(out, "Name", ShownRef{FieldText(task.GetNameOk())}, {}, colors);
  client::WriteVal(out, "Comment", ShownRef{FieldText(task.GetCommentOk())}, {}, colors);
  client::WriteVal(out, "Created by", ShownRef{FieldText(task.GetCreatedByOk())}, {}, colors);
  // A task that has never run gets no status line at all, whereas the table of tasks fills its
  // status cell from progress 0.
  if (auto [last, present] = task.GetLastExecutionOk(); present) {
    client::WriteVal(out, "Last Status", GetTaskStatus(last->GetProgress()), {}, colors);
  }
}

sdk::Status TaskFormatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  return client::WriteCheckedJSON(JSONIndent(), sink, [this](sdk::JsonWriter& w) {
    sdk::internal::WriteValue(w, task_);
    w.Between("\n");
  });
}

void TaskFormatter::WriteText(std::ostream& out, bool colors) const {
  WriteTaskLines(out, task_, colors);
  out << '\n';
}

}  // namespace kv::tasks
