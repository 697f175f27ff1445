// The name a task gets when the user gives none, drawn from its targets.
#pragma once

#include <string>

#include "src/tasks/targets/task_targets.h"

namespace kv::tasks {

// The pool's name, else the container's (empty when the record has no name),
// else the storage name, else "<unknown>".
template <TargetRecord T>
std::string GetTargetName(const T& target);

// "From A to B", or "From A" without destination. A is the target text of
// a single source, or the name of the first of several; B the destination's
// name.
std::string GenerateName(const TaskTargets& targets);

}  // namespace kv::tasks
