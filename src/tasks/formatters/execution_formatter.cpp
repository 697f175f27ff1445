#include "src/tasks/formatters/execution_formatter.h"

#include <sstream>

#include "sdk/model_task.h"
#include "src/client/formatter/dual_transformer.h"
#include "src/client/output/shown_text.h"
#include "src/client/output/write_val.h"
#include "src/tasks/formatters/task_formatter.h"
#include "src/tasks/task_status.h"

namespace kv::tasks {

sdk::Expected<std::string> ExecutionFormatter::JSON() const {
  auto text = client::OutputJSON(execution_);
  if (!text) return text;
  return *text + '\n';
}

std::string ExecutionFormatter::String() const {
  using client::formatter::Value;
  std::ostringstream out;
  client::WriteVal(out, "ID", client::ShownText(execution_.GetId()));
  auto [task, present] = execution_.GetTaskOk();
  WriteTaskLines(out, present ? *task : sdk::Task());
  client::WriteVal(out, "Nodes",
                   client::formatter::DualTransformer(
                       Value::Pair(execution_.GetNodesDone(), execution_.GetNodesTodo())));
  client::WriteVal(out, "Size",
                   client::formatter::ByteDualTransformer(
                       Value::Pair(execution_.GetSizeDone(), execution_.GetSizeTodo())));
  client::WriteVal(out, "Status", GetTaskStatus(execution_.GetProgress()));
  return std::move(out).str();
}

}  // namespace kv::tasks
