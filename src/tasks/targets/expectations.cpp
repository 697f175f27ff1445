#include "src/tasks/targets/expectations.h"

#include <string>

#include "src/tasks/targets/target_kind.h"

namespace kv::tasks {
namespace {

sdk::Pool PoolOfType(std::string_view type) {
  sdk::Pool pool;
  pool.SetType(std::string(type));
  return pool;
}

sdk::TaskDestination WithNode(sdk::TaskDestination pattern) {
  pattern.SetNodePath("");
  return pattern;
}

sdk::TaskDestination ContainerPattern() {
  sdk::TaskDestination pattern;
  pattern.SetContainer(sdk::Container{});
  return pattern;
}

sdk::TaskDestination PoolPattern(sdk::Pool pool) {
  sdk::TaskDestination pattern;
  pattern.SetPool(std::move(pool));
  return pattern;
}

template <TargetRecord T>
T StoragePattern() {
  T pattern;
  pattern.SetParentStorageId(0);
  pattern.SetStorageName("");
  return pattern;
}

sdk::TaskSource PoolSourcePattern(const sdk::TaskSource& first) {
  sdk::TaskSource pattern;
  pattern.SetPool(first.GetPool());
  pattern.SetNodePaths({});
  return pattern;
}

sdk::Status ContainerMismatch(const auto& target, const auto& pattern) {
  if (!pattern.HasContainer()) return std::nullopt;
  if (!target.HasContainer()) return sdk::Error("missing container");
  const sdk::Container wanted = pattern.GetContainer();
  if (wanted.HasId() && target.GetContainer().GetId() != wanted.GetId()) return sdk::Error("mismatch container id");
  return std::nullopt;
}

sdk::Status PoolMismatch(const auto& target, const auto& pattern) {
  if (!pattern.HasPool()) return std::nullopt;
  if (!target.HasPool()) return sdk::Error("missing pool");
  const sdk::Pool wanted = pattern.GetPool();
  const sdk::Pool pool = target.GetPool();
  if (wanted.HasType() && pool.GetType() != wanted.GetType()) return sdk::Error("mismatch pool type");
  if (wanted.HasContent() && pool.GetContent() != wanted.GetContent()) return sdk::Error("mismatch pool content");
  if (wanted.HasId() && pool.GetId() != wanted.GetId()) return sdk::Error("mismatch pool id");
  return std::nullopt;
}

sdk::Status StorageMismatch(const auto& target, const auto& pattern) {
  if (pattern.HasParentStorageId() && !target.HasParentStorageId()) return sdk::Error("missing storage");
  if (pattern.HasStorageName() && !target.HasStorageName()) return sdk::Error("missing storage");
  return std::nullopt;
}

}  // namespace

Expectations GetExpectations(const sdk::TaskSource& first) {
  Expectations expected;
  switch (KindOf(first)) {
    case TargetKind::kActiveArchivePool:
      expected.source = PoolSourcePattern(first);
      break;
    case TargetKind::kOfflineArchivePool: {
      expected.source = PoolSourcePattern(first);
      const sdk::Pool pool = first.GetPool();
      sdk::Pool same_kind;
      if (pool.HasType()) same_kind.SetType(pool.GetType());
      if (pool.HasContent()) same_kind.SetContent(pool.GetContent());
      expected.destinations = {WithNode(ContainerPattern()), WithNode(PoolPattern(PoolOfType(kPrimaryPool))),
                               WithNode(PoolPattern(same_kind))};
      break;
    }
    case TargetKind::kPrimaryPool:
      expected.source = PoolSourcePattern(first);
      expected.destinations = {WithNode(ContainerPattern()), PoolPattern(sdk::Pool{}),
                               StoragePattern<sdk::TaskDestination>()};
      break;
    case TargetKind::kContainer: {
      sdk::Container same;
      if (const sdk::Container container = first.GetContainer(); container.HasId()) same.SetId(container.GetId());
      expected.source.SetContainer(std::move(same));
      expected.source.SetNodePaths({});
      expected.destinations = {WithNode(PoolPattern(PoolOfType(kPrimaryPool))),
                               PoolPattern(PoolOfType(kActiveArchivePool)),
                               PoolPattern(PoolOfType(kOfflineArchivePool))};
      break;
    }
    case TargetKind::kCloudOrNas:
      expected.source = StoragePattern<sdk::TaskSource>();
      expected.destinations = {WithNode(PoolPattern(PoolOfType(kPrimaryPool))),
                               StoragePattern<sdk::TaskDestination>()};
      break;
    case TargetKind::kOther:
      break;
  }
  return expected;
}

template <TargetRecord T>
sdk::Status CheckExpectation(const T& target, const T& pattern) {
  if (auto error = ContainerMismatch(target, pattern)) return error;
  if constexpr (std::is_same_v<T, sdk::TaskDestination>) {
    if (pattern.HasNodePath() && !target.HasNodePath()) return sdk::Error("missing node");
  } else {
    if (pattern.HasNodePaths() && !target.HasNodePaths()) return sdk::Error("missing nodes");
  }
  if (auto error = PoolMismatch(target, pattern)) return error;
  return StorageMismatch(target, pattern);
}

template sdk::Status CheckExpectation(const sdk::TaskSource&, const sdk::TaskSource&);
template sdk::Status CheckExpectation(const sdk::TaskDestination&, const sdk::TaskDestination&);

sdk::Status CheckDestinationExpectation(const sdk::TaskDestination& destination,
                                        const std::vector<sdk::TaskDestination>& patterns) {
  std::string failures;
  for (const auto& pattern : patterns) {
    auto error = CheckExpectation(destination, pattern);
    if (!error) return std::nullopt;
    failures += (failures.empty() ? "" : " ") + error->Text();
  }
  return sdk::Error("mismatch destination (one of [" + failures + "])");
}

}  // namespace kv::tasks
