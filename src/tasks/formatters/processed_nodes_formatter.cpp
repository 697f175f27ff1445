#include "src/tasks/formatters/processed_nodes_formatter.h"

#include "src/client/formatter/byte_transformer.h"
#include "src/client/formatter/table.h"
#include "src/client/output/shown_text.h"
#include "src/utils/local_time.h"

namespace kv::tasks {
namespace {

using client::formatter::Value;

std::string SecondTime(const Value& value) {
  const auto* seconds = std::get_if<std::int64_t>(&value.data());
  return LocalTimeToSecond(seconds ? *seconds : sdk::DateTime::kZeroUnixSeconds);
}

}  // namespace

sdk::Expected<std::string> ProcessedNodesFormatter::JSON() const { return client::OutputJSONList(nodes_); }

client::formatter::Table ProcessedNodesFormatter::MakeTable() const {
  client::formatter::Table table{
      .style = client::formatter::TableStyle::kRounded,
      .header = {"Status", "Path", "Size", "Time"},
      .columns = {{.name = "Time", .transformer = SecondTime},
                  {.name = "Size", .transformer = client::formatter::ByteTransformer}},
  };
  table.rows.reserve(nodes_.size());
  for (const auto& node : nodes_) {
    std::string path = node.GetDestinationPath();
    if (path.empty()) path = node.GetSourcePath();
    table.rows.push_back(
        {client::ShownText(node.GetStatus()), client::ShownText(path), node.GetSize(), node.GetTime().unix_seconds});
  }
  return table;
}

}  // namespace kv::tasks
