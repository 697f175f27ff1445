// The name a task gets when the user gives none, drawn from its targets.
#pragma once

#include <string>
#include <string_view>

#include "src/tasks/targets/task_targets.h"

namespace kv::tasks {

// The pool's name, else the container's (empty when the record has no name),
// else the storage name, else "<unknown>": a view of the record's own text.
template <TargetRecord T>
std::string_view GetTargetName(const T& target);

// "From A to B", or "From A" without destination. A is the target text of
// a single source, or the name of the first of several; B the destination's
// name. A pool's name is moved into the task's name, not copied, and left
// empty in its record: nothing reads it once the task has its name (the
// bodies of the sources and the destination carry the pool's id), and it may
// be as long as an answer.
std::string GenerateName(TaskTargets& targets);

}  // namespace kv::tasks
