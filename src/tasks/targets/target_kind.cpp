/*
 * Classifies a resolved target from the members it has, without calling the server. KindOf selects
 * the rules in GetExpectations, and GetTargetType gives the type text sent in the task's bodies.
 */
#include "src/tasks/targets/target_kind.h"

namespace kv::tasks {

// The pool is read where it lies, not copied: its name may be as long as an
// answer.
template <TargetRecord T>
TargetKind KindOf(const T& target) {
  // A pool of another type falls through, so the target is judged by its container or storage
  // members.
  if (const auto [pool, has_pool] = target.GetPoolOk(); has_pool) {
    const std::string type = sdk::GetType(pool);
    if (type == kActiveArchivePool) return TargetKind::kActiveArchivePool;
    if (type == kOfflineArchivePool) return TargetKind::kOfflineArchivePool;
    if (type == kPrimaryPool) return TargetKind::kPrimaryPool;
  }
  if (target.HasContainer()) return TargetKind::kContainer;
  if (target.HasParentStorageId() || target.HasStorageName()) return TargetKind::kCloudOrNas;
  return TargetKind::kOther;
}

template <TargetRecord T>
std::string GetTargetType(const T& target) {
  // Cloud and NAS targets leave here with the type SetStorage gave them.
  if (target.HasType()) return target.GetType();
  const auto [pool, has_pool] = target.GetPoolOk();
  if (!has_pool) return target.HasContainer() ? "container" : "";
  const std::string content = sdk::GetContent(pool);
  if (content != "tape" && content != "cloud" && content != "nas") return "";
  // A primary pool with content "tape" gives "primary_tape"; an archive pool with "cloud" gives
  // "secondary_cloud".
  return (sdk::GetType(pool) == kPrimaryPool ? "primary_" : "secondary_") + content;
}

template TargetKind KindOf(const sdk::TaskSource&);
template TargetKind KindOf(const sdk::TaskDestination&);
template std::string GetTargetType(const sdk::TaskSource&);
template std::string GetTargetType(const sdk::TaskDestination&);

}  // namespace kv::tasks
