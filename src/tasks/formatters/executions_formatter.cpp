#include "src/tasks/formatters/executions_formatter.h"

#include "src/client/formatter/dual_transformer.h"
#include "src/tasks/task_status.h"
#include "src/utils/local_time.h"
#include "src/utils/object_id.h"

namespace kv::tasks {
namespace {

using client::formatter::Value;

std::string MinuteTime(const Value& value) {
  const auto* seconds = std::get_if<std::int64_t>(&value.data());
  return LocalTimeToMinute(seconds ? *seconds : sdk::DateTime::kZeroUnixSeconds);
}

}  // namespace

std::vector<client::formatter::ColumnConfig> GetColumnConfigs() {
  return {
      {.name = "Started at", .transformer = MinuteTime},
      {.name = "Finished at", .transformer = MinuteTime},
      {.name = "Nodes", .transformer = client::formatter::DualTransformer},
      {.name = "Size", .transformer = client::formatter::ByteDualTransformer},
  };
}

sdk::Expected<std::string> ExecutionsFormatter::JSON() const { return client::OutputJSONList(executions_); }

client::formatter::Table ExecutionsFormatter::MakeTable() const {
  client::formatter::Table table{
      .style = client::formatter::TableStyle::kRounded,
      .header = {"ID", "Started at", "Finished at", "Nodes", "Size", "Status"},
      .columns = GetColumnConfigs(),
  };
  table.rows.reserve(executions_.size());
  for (const auto& execution : executions_) {
    const ObjectId id = ObjectId::Parse(execution.GetId()).value_or(ObjectId());
    table.rows.push_back({
        id.Hex(),
        std::int64_t{id.CreationSeconds()},
        execution.GetFinishedAt().unix_seconds,
        Value::Pair(execution.GetNodesDone(), execution.GetNodesTodo()),
        Value::Pair(execution.GetSizeDone(), execution.GetSizeTodo()),
        GetTaskStatus(execution.GetProgress()),
    });
  }
  return table;
}

}  // namespace kv::tasks
