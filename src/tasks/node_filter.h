// The query values of a processed-node listing chosen by the option
// processed-nodes, compared exactly: "all" lists every node that is not
// pending, "error" only the nodes in an error state, anything else ("none"
// included) asks for no node (limit 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/api_task_executions.h"

namespace kv::tasks {

struct NodeFilter {
  std::optional<std::string> status;  // a filter expression
  std::optional<int32_t> limit;
};

NodeFilter NodeFilterFor(std::string_view processed_nodes);

// The listing of an execution's processed nodes with the filter applied.
sdk::ApiIndexProcessedNodesByTaskExecutionRequest ProcessedNodesRequest(const sdk::TaskExecutionsApiService& service,
                                                                        const sdk::Context& ctx,
                                                                        const std::string& execution_id,
                                                                        const NodeFilter& filter);

}  // namespace kv::tasks
