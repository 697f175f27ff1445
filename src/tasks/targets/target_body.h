// The bodies sent to the server for a task's sources and destination, built
// from the resolved targets.
#pragma once

#include "src/tasks/targets/task_targets.h"

namespace kv::tasks {

// A copy of the target with: its node paths (when it has none but a
// container: "/" + the container's name), the pool's id as "pool_id" in
// place of the pool record, the container record as the server answered it,
// the parent storage id and storage name as they are, and "type" always
// present (GetTargetType of the target as resolved).
sdk::TaskSource ToSourceUp(const sdk::TaskSource& source);
sdk::TaskDestination ToDestinationUp(const sdk::TaskDestination& destination);

}  // namespace kv::tasks
