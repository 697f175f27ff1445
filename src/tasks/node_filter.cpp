/*
 * Turns the processed-nodes word into optional query values, then copies the ones present onto the
 * listing request. An absent member leaves that part of the request alone, which is not the same
 * as a limit of 0.
 */
#include "src/tasks/node_filter.h"

#include "src/client/filter_expression.h"

namespace kv::tasks {

NodeFilter NodeFilterFor(std::string_view processed_nodes) {
  if (processed_nodes == "all") {
    return {.status = client::FilterExpression(client::kFilterNoneOf, {"pending"}), .limit = std::nullopt};
  }
  if (processed_nodes == "error") {
    // The expression names the statuses to leave out, so a node with a status outside these six is
    // listed as well.
    return {.status = client::FilterExpression(client::kFilterNoneOf,
                                               {"pending", "progress", "finalizing", "copied", "moved", "removed"}),
            .limit = std::nullopt};
  }
  return {.status = std::nullopt, .limit = 0};
}

sdk::ApiIndexProcessedNodesByTaskExecutionRequest ProcessedNodesRequest(const sdk::TaskExecutionsApiService& service,
                                                                        const sdk::Context& ctx,
                                                                        const std::string& execution_id,
                                                                        const NodeFilter& filter) {
  auto request = service.IndexProcessedNodesByTaskExecution(ctx, execution_id);
  // Each setter hands back the request to go on with, so its result has to be assigned.
  if (filter.status) request = request.Status(*filter.status);
  if (filter.limit) request = request.Limit(*filter.limit);
  return request;
}

}  // namespace kv::tasks
