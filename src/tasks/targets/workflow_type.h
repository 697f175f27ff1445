// The task's workflow type, from the kind of the first source and, for
// primary-pool and container sources, of the destination.
#pragma once

#include <string>

#include "src/tasks/targets/task_targets.h"

namespace kv::tasks {

// active-archive pool: "active_archive"; offline-archive pool:
// "offline_archive"; cloud or NAS storage: "data_migration";
// primary pool: to a container "active_archive", to a primary pool or
//   cloud or NAS storage "data_migration", to another pool
//   "offline_archive";
// container: to an active-archive or primary pool "active_archive", to an
//   offline-archive pool "offline_archive";
// anything else: empty.
std::string GetWorkflowType(const TaskTargets& targets);

}  // namespace kv::tasks
