// An execution's processed nodes as a table, or as their JSON forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdk/model_task_node.h"
#include "src/client/formatter/table.h"
#include "src/client/output/print.h"

namespace kv::tasks {

// The fatal message when a processed node cannot be written as JSON.
inline constexpr std::string_view kMarshalNodeFailure = "Can't marshal processed node into JSON";

class ProcessedNodesFormatter final : public client::Formatter {
 public:
  explicit ProcessedNodesFormatter(std::vector<sdk::TaskNode> nodes) : nodes_(std::move(nodes)) {}

  // Each node's JSON form followed by a line break; empty for none.
  sdk::Expected<std::string> JSON() const override;
  // Rounded table: status, path (the destination path, else the source
  // path), size, time to the second.
  std::string String() const override;
  // The same table, handed over line by line.
  void StringLines(const client::TextLineSink& sink) const override;

 private:
  client::formatter::Table MakeTable() const;
  std::vector<sdk::TaskNode> nodes_;
};

}  // namespace kv::tasks
