#include "src/tasks/targets/task_name.h"

namespace kv::tasks {

template <TargetRecord T>
std::string GetTargetName(const T& target) {
  if (target.HasPool()) return target.GetPool().GetName();
  if (target.HasContainer()) return target.GetContainer().GetName();
  if (target.HasStorageName()) return target.GetStorageName();
  return "<unknown>";
}

template std::string GetTargetName(const sdk::TaskSource&);
template std::string GetTargetName(const sdk::TaskDestination&);

std::string GenerateName(const TaskTargets& targets) {
  std::string first;
  if (targets.sources.size() == 1) {
    const auto paths = targets.sources.front().GetNodePaths();
    if (!paths.empty()) first = paths.front();
  } else if (!targets.sources.empty()) {
    first = GetTargetName(targets.sources.front());
  }
  if (targets.destination) return "From " + first + " to " + GetTargetName(*targets.destination);
  return "From " + first;
}

}  // namespace kv::tasks
