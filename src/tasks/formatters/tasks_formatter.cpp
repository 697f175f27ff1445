/*
 * Renders a list of tasks as JSON or as a table with a count in the footer. Rows are produced one
 * at a time from tasks_, with the texts referred to rather than copied, so the formatter must stay
 * alive while its table is drawn.
 */
#include "src/tasks/formatters/tasks_formatter.h"

#include "sdk/model_task_execution.h"
#include "src/client/formatter/table.h"
#include "src/client/take_field.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {

sdk::Status TasksFormatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  return client::WriteJSONList(tasks_, JSONIndent(), sink);
}

// The footer count is taken when the table is made, the rows when they are drawn.
client::formatter::Table TasksFormatter::MakeTable() const {
  using client::FieldText;
  using client::formatter::ShownRef;
  return {
      .style = client::formatter::TableStyle::kDefault,
      .header = {"Task ID", "Task Name", "Comment", "Created By", "Last Execution Status"},
      .footer = {"Number of Task(s)", tasks_.size()},
      // Each row is made as it is drawn and refers to its task's texts.
      .row_source =
          [this](const client::formatter::RowSink& sink) {
            client::formatter::Row row;
            for (const auto& task : tasks_) {
              auto [last, present] = task.GetLastExecutionOk();
              // The cells follow the header's order. last is read only when present; otherwise
              // progress 0 is used, so the row keeps all five cells.
              row = {ShownRef{FieldText(task.GetIdOk())}, ShownRef{FieldText(task.GetNameOk())},
                     ShownRef{FieldText(task.GetCommentOk())}, ShownRef{FieldText(task.GetCreatedByOk())},
                     GetTaskStatus(present ? last->GetProgress() : 0)};
              sink(row);
            }
          },
  };
}

}  // namespace kv::tasks
