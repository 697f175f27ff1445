/*
 * Chooses a task's workflow type by the kind of its first source; further sources are not looked
 * at. Two source kinds also need the destination, and each has a helper that answers with an empty
 * string when no rule fits.
 */
#include "src/tasks/targets/workflow_type.h"

#include "src/tasks/targets/target_kind.h"

namespace kv::tasks {
namespace {

constexpr const char* kActiveArchive = "active_archive";
constexpr const char* kOfflineArchive = "offline_archive";
constexpr const char* kDataMigration = "data_migration";

std::string FromPrimary(const std::optional<sdk::TaskDestination>& destination) {
  if (!destination) return "";
  if (destination->HasContainer()) return kActiveArchive;
  // A pool counts as primary here only by its type, so this must be known before the pool test
  // further down.
  const bool primary_pool = destination->HasPool() && sdk::GetType(destination->GetPoolOk().first) == kPrimaryPool;
  if (primary_pool || destination->HasParentStorageId() || destination->HasStorageName()) return kDataMigration;
  // Whatever pool is left lands here, an active-archive one included: primary to "active_archive"
  // gives "offline_archive".
  if (destination->HasPool()) return kOfflineArchive;
  return "";
}

std::string FromContainer(const std::optional<sdk::TaskDestination>& destination) {
  // Container sources go to pools only; other destinations give an empty type.
  if (!destination || !destination->HasPool()) return "";
  const std::string type = sdk::GetType(destination->GetPoolOk().first);
  if (type == kActiveArchivePool || type == kPrimaryPool) return kActiveArchive;
  if (type == kOfflineArchivePool) return kOfflineArchive;
  return "";
}

}  // namespace

std::string GetWorkflowType(const TaskTargets& targets) {
  if (targets.sources.empty()) return "";
  switch (KindOf(targets.sources.front())) {
    case TargetKind::kActiveArchivePool:
      return kActiveArchive;
    case TargetKind::kOfflineArchivePool:
      return kOfflineArchive;
    case TargetKind::kPrimaryPool:
      return FromPrimary(targets.destination);
    case TargetKind::kContainer:
      return FromContainer(targets.destination);
    case TargetKind::kCloudOrNas:
      return kDataMigration;
    case TargetKind::kOther:
      break;
  }
  return "";
}

}  // namespace kv::tasks
