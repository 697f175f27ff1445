#include "src/tasks/formatters/execution_formatter.h"

#include "sdk/model_task.h"
#include "src/client/formatter/dual_transformer.h"
#include "src/client/output/shown_text.h"
#include "src/client/output/write_val.h"
#include "src/client/take_field.h"
#include "src/tasks/formatters/task_formatter.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {

sdk::Expected<std::string> ExecutionFormatter::JSON() const {
  auto text = client::OutputJSON(execution_);
  if (!text) return text;
  // Appended in place (the text has room to spare as a rule): `*text + '\n'`
  // would copy a long text whole.
  text->push_back('\n');
  return text;
}

void ExecutionFormatter::WriteText(std::ostream& out, bool colors) const {
  WriteLines(out, colors);
  out << '\n';
}

void ExecutionFormatter::WriteLines(std::ostream& out, bool colors) const {
  using client::formatter::Value;
  client::WriteVal(out, "ID", client::ShownText(client::FieldText(execution_.GetIdOk())), {}, colors);
  // The task's lines from the task itself: no copy of a long name.
  const sdk::Task none;
  auto [task, present] = execution_.GetTaskOk();
  WriteTaskLines(out, present ? *task : none, colors);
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
