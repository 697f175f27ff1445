// An execution's processed nodes as a table, or as their JSON forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdk/model_task_node.h"
#include "src/client/output/table_formatter.h"

namespace kv::tasks {

// The fatal message when a processed node cannot be written as JSON.
inline constexpr std::string_view kMarshalNodeFailure = "Can't marshal processed node into JSON";

class ProcessedNodesFormatter final : public client::TableFormatter {
 public:
  explicit ProcessedNodesFormatter(std::vector<sdk::TaskNode> nodes) : nodes_(std::move(nodes)) {}

  // Each node's JSON form followed by a line break; empty for none.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override;

 private:
  // Rounded table: status, path (the destination path, else the source
  // path), size, time to the second.
  client::formatter::Table MakeTable() const override;
  std::vector<sdk::TaskNode> nodes_;
};

}  // namespace kv::tasks
