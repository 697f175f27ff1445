#include "src/tasks/targets/task_name.h"

#include <utility>

#include "src/client/take_field.h"

namespace kv::tasks {
namespace {

// The target's name as GetTargetName tells it, a pool's taken out of its
// record (left empty there) rather than copied.
template <TargetRecord T>
std::string TakeTargetName(T& target) {
  if (const auto [pool, has_pool] = target.GetPoolOk(); has_pool) {
    const auto [name, has_name] = pool->GetNameOk();
    return has_name ? std::exchange(*name, std::string()) : std::string();
  }
  return std::string(GetTargetName(target));
}

// `name` with `head` in front of it, in one buffer of their size.
std::string Prefixed(std::string_view head, std::string name) {
  std::string out;
  out.reserve(head.size() + name.size());
  out += head;
  out += name;
  return out;
}

}  // namespace

template <TargetRecord T>
std::string_view GetTargetName(const T& target) {
  if (const auto [pool, has_pool] = target.GetPoolOk(); has_pool) return client::FieldText(sdk::GetNameOk(pool));
  if (const auto [container, has_container] = target.GetContainerOk(); has_container) {
    return client::FieldText(sdk::GetNameOk(container));
  }
  if (target.HasStorageName()) return client::FieldText(target.GetStorageNameOk());
  return "<unknown>";
}

template std::string_view GetTargetName(const sdk::TaskSource&);
template std::string_view GetTargetName(const sdk::TaskDestination&);

std::string GenerateName(TaskTargets& targets) {
  std::string first;
  if (targets.sources.size() == 1) {
    const auto [paths, has_paths] = targets.sources.front().GetNodePathsOk();
    if (has_paths && !paths->empty()) first = paths->front();
  } else if (!targets.sources.empty()) {
    first = TakeTargetName(targets.sources.front());
  }
  if (!targets.destination) return Prefixed("From ", std::move(first));
  return Prefixed("From " + first + " to ", TakeTargetName(*targets.destination));
}

}  // namespace kv::tasks
