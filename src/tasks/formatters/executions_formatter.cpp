/*
 * Renders a task's executions as a JSON list or a rounded table. MakeTable supplies a row source
 * that turns each execution into raw cell values, and the column settings supply the transformers
 * that turn times, counts and sizes into text.
 */
#include "src/tasks/formatters/executions_formatter.h"

#include "src/client/formatter/dual_transformer.h"
#include "src/tasks/task_status.h"
#include "src/utils/local_time.h"
#include "src/utils/object_id.h"

namespace kv::tasks {
namespace {

using client::formatter::Value;

// A value that does not hold a std::int64_t falls back to the zero time instead of throwing, so
// cells meant for this transformer must be stored as exactly that type.
std::string MinuteTime(const Value& value) {
  const auto* seconds = std::get_if<std::int64_t>(&value.data());
  return LocalTimeToMinute(seconds ? *seconds : sdk::DateTime::kZeroUnixSeconds);
}

}  // namespace

// The names repeat header texts of MakeTable and must be changed together with them. ID and Status
// have no entry.
std::vector<client::formatter::ColumnConfig> GetColumnConfigs() {
  return {
      {.name = "Started at", .transformer = MinuteTime},
      {.name = "Finished at", .transformer = MinuteTime},
      {.name = "Nodes", .transformer = client::formatter::DualTransformer},
      {.name = "Size", .transformer = client::formatter::ByteDualTransformer},
  };
}

sdk::Status ExecutionsFormatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  return client::WriteJSONList(executions_, JSONIndent(), sink);
}

// The row source captures this, so the table must not be used after the formatter is gone.
client::formatter::Table ExecutionsFormatter::MakeTable() const {
  return {
      .style = client::formatter::TableStyle::kRounded,
      .header = {"ID", "Started at", "Finished at", "Nodes", "Size", "Status"},
      .columns = GetColumnConfigs(),
      // Each row is made as it is drawn.
      .row_source =
          [this](const client::formatter::RowSink& sink) {
            client::formatter::Row row;
            for (const auto& execution : executions_) {
              const std::string* text = execution.GetIdOk().first;
              // A missing id is parsed as empty text, and a failed parse gives a default ObjectId,
              // so one bad id does not stop the table.
              const ObjectId id =
                  ObjectId::Parse(text != nullptr ? std::string_view(*text) : std::string_view()).value_or(ObjectId());
              // The cells follow the header's order. The start time comes from the id and is
              // widened to the type MinuteTime looks for.
              row = {
                  id.Hex(),
                  std::int64_t{id.CreationSeconds()},
                  execution.GetFinishedAt().unix_seconds,
                  Value::Pair(execution.GetNodesDone(), execution.GetNodesTodo()),
                  Value::Pair(execution.GetSizeDone(), execution.GetSizeTodo()),
                  GetTaskStatus(execution.GetProgress()),
              };
              sink(row);
            }
          },
  };
}

}  // namespace kv::tasks
