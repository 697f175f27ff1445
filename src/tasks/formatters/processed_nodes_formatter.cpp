/*
 * Renders processed nodes as a JSON list or a rounded table. Rows carry raw sizes and times, which
 * the column transformers turn into text, while status and path are passed as references into
 * nodes_.
 */
#include "src/tasks/formatters/processed_nodes_formatter.h"

#include "src/client/formatter/byte_transformer.h"
#include "src/client/formatter/table.h"
#include "src/client/take_field.h"
#include "src/utils/local_time.h"

namespace kv::tasks {
namespace {

using client::formatter::Value;

// Like the minute form for executions, but to the second; a value of another type shows as the
// zero time.
std::string SecondTime(const Value& value) {
  const auto* seconds = std::get_if<std::int64_t>(&value.data());
  return LocalTimeToSecond(seconds ? *seconds : sdk::DateTime::kZeroUnixSeconds);
}

}  // namespace

sdk::Status ProcessedNodesFormatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  return client::WriteJSONList(nodes_, JSONIndent(), sink);
}

// The table reads nodes_ through the captured this, so the formatter must outlive it. The settings
// list Time before Size although the header has them the other way round, so their names must
// match the header texts.
client::formatter::Table ProcessedNodesFormatter::MakeTable() const {
  using client::FieldText;
  using client::formatter::ShownRef;
  return {
      .style = client::formatter::TableStyle::kRounded,
      .header = {"Status", "Path", "Size", "Time"},
      .columns = {{.name = "Time", .transformer = SecondTime},
                  {.name = "Size", .transformer = client::formatter::ByteTransformer}},
      // Each row is made as it is drawn and refers to its node's texts.
      .row_source =
          [this](const client::formatter::RowSink& sink) {
            client::formatter::Row row;
            for (const auto& node : nodes_) {
              auto path = node.GetDestinationPathOk();
              // An empty destination counts as missing: with destination "" and source "/a", the
              // row shows "/a".
              if (path.first == nullptr || path.first->empty()) path = node.GetSourcePathOk();
              row = {ShownRef{FieldText(node.GetStatusOk())}, ShownRef{FieldText(path)}, node.GetSize(),
                     node.GetTime().unix_seconds};
              sink(row);
            }
          },
  };
}

}  // namespace kv::tasks
