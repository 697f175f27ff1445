#include "src/tasks/formatters/task_formatter.h"

#include <sstream>

#include "sdk/model_task_execution.h"
#include "src/client/output/shown_text.h"
#include "src/client/output/write_val.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {

void WriteTaskLines(std::ostream& out, const sdk::Task& task) {
  client::WriteVal(out, "Task ID", client::ShownText(task.GetId()));
  client::WriteVal(out, "Name", client::ShownText(task.GetName()));
  client::WriteVal(out, "Comment", client::ShownText(task.GetComment()));
  client::WriteVal(out, "Created by", client::ShownText(task.GetCreatedBy()));
  if (auto [last, present] = task.GetLastExecutionOk(); present) {
    client::WriteVal(out, "Last Status", GetTaskStatus(last->GetProgress()));
  }
}

sdk::Expected<std::string> TaskFormatter::JSON() const {
  auto text = client::OutputJSON(task_);
  if (!text) return text;
  return *text + '\n';
}

std::string TaskFormatter::String() const {
  std::ostringstream out;
  WriteTaskLines(out, task_);
  return std::move(out).str();
}

}  // namespace kv::tasks
