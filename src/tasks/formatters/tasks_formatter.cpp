#include "src/tasks/formatters/tasks_formatter.h"

#include "sdk/model_task_execution.h"
#include "src/client/formatter/table.h"
#include "src/client/output/shown_text.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {

sdk::Expected<std::string> TasksFormatter::JSON() const { return client::OutputJSONList(tasks_); }

client::formatter::Table TasksFormatter::MakeTable() const {
  using client::ShownText;
  client::formatter::Table table{
      .style = client::formatter::TableStyle::kDefault,
      .header = {"Task ID", "Task Name", "Comment", "Created By", "Last Execution Status"},
      .footer = {"Number of Task(s)", tasks_.size()},
  };
  table.rows.reserve(tasks_.size());
  for (const auto& task : tasks_) {
    auto [last, present] = task.GetLastExecutionOk();
    table.rows.push_back({ShownText(task.GetId()), ShownText(task.GetName()), ShownText(task.GetComment()),
                          ShownText(task.GetCreatedBy()), GetTaskStatus(present ? last->GetProgress() : 0)});
  }
  return table;
}

}  // namespace kv::tasks
