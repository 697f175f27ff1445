// The two reads of the live display for one execution: the execution itself
// and its processed nodes under the filter of the option processed-nodes.
#pragma once

#include <optional>
#include <string>

#include "sdk/api_task_executions.h"
#include "src/tasks/node_filter.h"
#include "src/tasks/progress/task_progress_formatter.h"

namespace kv::tasks {

// Each read keeps its own copy of the service. A failed read carries the server's own message (or the error's text) and
// the answer's status. Without `nodes` the display lists no node (JSON mode).
ProgressReads ExecutionProgressReads(sdk::TaskExecutionsApiService service, std::string execution_id,
                                     std::optional<NodeFilter> nodes);

}  // namespace kv::tasks
