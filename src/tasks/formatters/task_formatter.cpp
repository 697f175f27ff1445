#include "src/tasks/formatters/task_formatter.h"

#include "sdk/model_task_execution.h"
#include "src/client/output/shown_text.h"
#include "src/client/output/write_val.h"
#include "src/client/take_field.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {

void WriteTaskLines(std::ostream& out, const sdk::Task& task, bool colors) {
  using client::FieldText;
  using client::ShownText;
  client::WriteVal(out, "Task ID", ShownText(FieldText(task.GetIdOk())), {}, colors);
  client::WriteVal(out, "Name", ShownText(FieldText(task.GetNameOk())), {}, colors);
  client::WriteVal(out, "Comment", ShownText(FieldText(task.GetCommentOk())), {}, colors);
  client::WriteVal(out, "Created by", ShownText(FieldText(task.GetCreatedByOk())), {}, colors);
  if (auto [last, present] = task.GetLastExecutionOk(); present) {
    client::WriteVal(out, "Last Status", GetTaskStatus(last->GetProgress()), {}, colors);
  }
}

sdk::Expected<std::string> TaskFormatter::JSON() const {
  auto text = client::OutputJSON(task_);
  if (!text) return text;
  // Appended in place (the text has room to spare as a rule): `*text + '\n'`
  // would copy a long text whole.
  text->push_back('\n');
  return text;
}

void TaskFormatter::WriteText(std::ostream& out, bool colors) const {
  WriteTaskLines(out, task_, colors);
  out << '\n';
}

}  // namespace kv::tasks
