// The sources and the destination of one task, as read from the arguments of
// copy and move, and the parts that both kinds of record share.
#pragma once

#include <concepts>
#include <optional>
#include <vector>

#include "sdk/model_task_destination.h"
#include "sdk/model_task_source.h"

namespace kv::tasks {

// A storage target is held in one of the two records: a source lists node
// paths, a destination has one node path; the other members are alike.
template <class T>
concept TargetRecord = std::same_as<T, sdk::TaskSource> || std::same_as<T, sdk::TaskDestination>;

struct TaskTargets {
  std::vector<sdk::TaskSource> sources;
  // Absent when the kind of the first source takes no destination.
  std::optional<sdk::TaskDestination> destination;
};

}  // namespace kv::tasks
