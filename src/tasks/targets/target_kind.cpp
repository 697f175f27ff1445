#include "src/tasks/targets/target_kind.h"

namespace kv::tasks {

template <TargetRecord T>
TargetKind KindOf(const T& target) {
  if (target.HasPool()) {
    const std::string type = target.GetPool().GetType();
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
  if (target.HasType()) return target.GetType();
  if (!target.HasPool()) return target.HasContainer() ? "container" : "";
  const sdk::Pool pool = target.GetPool();
  const std::string content = pool.GetContent();
  if (content != "tape" && content != "cloud" && content != "nas") return "";
  return (pool.GetType() == kPrimaryPool ? "primary_" : "secondary_") + content;
}

template TargetKind KindOf(const sdk::TaskSource&);
template TargetKind KindOf(const sdk::TaskDestination&);
template std::string GetTargetType(const sdk::TaskSource&);
template std::string GetTargetType(const sdk::TaskDestination&);

}  // namespace kv::tasks
