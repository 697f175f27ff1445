/*
 * Derives from a task's first source the patterns that its sources and destination must meet, and
 * checks resolved targets against them. GetExpectations picks the patterns by KindOf, and
 * GetSourcesAndDestinations calls it once, on the first source, before any check. CheckExpectation
 * then compares one target with one pattern, and CheckDestinationExpectation tries a destination
 * against several. A member absent from a pattern demands nothing, so leaving one out loosens the
 * rule and setting one tightens it.
 */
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
  // The empty text only makes the member present; CheckExpectation asks whether the target has a
  // node path and does not compare the paths.
  pattern.SetNodePath("");
  return pattern;
}

sdk::TaskDestination ContainerPattern() {
  sdk::TaskDestination pattern;
  // A container without an id: ContainerMismatch then accepts whichever container the target has.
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
  // Both values are placeholders for presence. StorageMismatch does not compare them, so sources
  // of one task may lie in different storages.
  pattern.SetParentStorageId(0);
  pattern.SetStorageName("");
  return pattern;
}

// The members of a pool that a pattern compares (see PoolMismatch): its
// name, which may be as long as an answer, is not copied into the pattern.
sdk::Pool ComparedPart(const sdk::Pool* pool) {
  sdk::Pool part;
  // A member the pool lacks is left out of the pattern too, and so is not compared.
  if (const auto [type, has_type] = sdk::GetTypeOk(pool); has_type) part.SetType(*type);
  if (const auto [content, has_content] = sdk::GetContentOk(pool); has_content) part.SetContent(*content);
  if (const auto [id, has_id] = sdk::GetIdOk(pool); has_id) part.SetId(*id);
  return part;
}

sdk::TaskSource PoolSourcePattern(const sdk::TaskSource& first) {
  sdk::TaskSource pattern;
  pattern.SetPool(ComparedPart(first.GetPoolOk().first));
  // An empty list still marks the member as present, which makes node paths required.
  pattern.SetNodePaths({});
  return pattern;
}

// The records are compared where they lie, never copied to read a member:
// a record's name may be as long as an answer.
sdk::Status ContainerMismatch(const auto& target, const auto& pattern) {
  const auto [wanted, has_wanted] = pattern.GetContainerOk();
  // A pattern without a container accepts targets with or without one; the same holds for pools in
  // PoolMismatch.
  if (!has_wanted) return std::nullopt;
  const auto [container, has_container] = target.GetContainerOk();
  if (!has_container) return sdk::Error("missing container");
  if (wanted->HasId() && sdk::GetId(container) != wanted->GetId()) return sdk::Error("mismatch container id");
  return std::nullopt;
}

sdk::Status PoolMismatch(const auto& target, const auto& pattern) {
  const auto [wanted, has_wanted] = pattern.GetPoolOk();
  if (!has_wanted) return std::nullopt;
  const auto [pool, has_pool] = target.GetPoolOk();
  if (!has_pool) return sdk::Error("missing pool");
  // Type, content and id are each compared only when the pattern has them, so
  // PoolPattern(sdk::Pool{}) accepts any pool, while a pattern from ComparedPart pins down the
  // first source's own pool.
  if (wanted->HasType() && sdk::GetType(pool) != wanted->GetType()) return sdk::Error("mismatch pool type");
  if (wanted->HasContent() && sdk::GetContent(pool) != wanted->GetContent()) {
    return sdk::Error("mismatch pool content");
  }
  if (wanted->HasId() && sdk::GetId(pool) != wanted->GetId()) return sdk::Error("mismatch pool id");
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
      // Destinations stay absent, which makes the caller read every argument, the last one
      // included, as a source.
      expected.source = PoolSourcePattern(first);
      break;
    case TargetKind::kOfflineArchivePool: {
      expected.source = PoolSourcePattern(first);
      const sdk::Pool* pool = first.GetPoolOk().first;
      // The id is left out on purpose of the comparison: the destination may be another pool, as
      // long as its type and content equal those of the source's pool.
      sdk::Pool same_kind;
      if (const auto [type, has_type] = sdk::GetTypeOk(pool); has_type) same_kind.SetType(*type);
      if (const auto [content, has_content] = sdk::GetContentOk(pool); has_content) same_kind.SetContent(*content);
      expected.destinations = {WithNode(ContainerPattern()), WithNode(PoolPattern(PoolOfType(kPrimaryPool))),
                               WithNode(PoolPattern(same_kind))};
      break;
    }
    case TargetKind::kPrimaryPool:
      expected.source = PoolSourcePattern(first);
      // The pool pattern here asks for no node path and no type, unlike the container pattern
      // beside it.
      expected.destinations = {WithNode(ContainerPattern()), PoolPattern(sdk::Pool{}),
                               StoragePattern<sdk::TaskDestination>()};
      break;
    case TargetKind::kContainer: {
      sdk::Container same;
      // With the id set, all sources must lie in the first one's container. A container without an
      // id would leave only the demand for some container.
      if (const auto [id, has_id] = sdk::GetIdOk(first.GetContainerOk().first); has_id) same.SetId(*id);
      expected.source.SetContainer(std::move(same));
      expected.source.SetNodePaths({});
      expected.destinations = {WithNode(PoolPattern(PoolOfType(kPrimaryPool))),
                               PoolPattern(PoolOfType(kActiveArchivePool)),
                               PoolPattern(PoolOfType(kOfflineArchivePool))};
      break;
    }
    case TargetKind::kCloudOrNas:
      // The first source can fail its own pattern: a parent storage id alone makes it this kind,
      // but a missing storage name then gives "missing storage".
      expected.source = StoragePattern<sdk::TaskSource>();
      expected.destinations = {WithNode(PoolPattern(PoolOfType(kPrimaryPool))),
                               StoragePattern<sdk::TaskDestination>()};
      break;
    // The empty source pattern demands nothing, so later sources of whatever kind pass as well.
    case TargetKind::kOther:
      break;
  }
  return expected;
}

template <TargetRecord T>
sdk::Status CheckExpectation(const T& target, const T& pattern) {
  if (auto error = ContainerMismatch(target, pattern)) return error;
  // A source holds a list of node paths and a destination a single one, so the member to test, and
  // the failure's wording, depend on the record type.
  if constexpr (std::is_same_v<T, sdk::TaskDestination>) {
    if (pattern.HasNodePath() && !target.HasNodePath()) return sdk::Error("missing node");
  } else {
    if (pattern.HasNodePaths() && !target.HasNodePaths()) return sdk::Error("missing nodes");
  }
  if (auto error = PoolMismatch(target, pattern)) return error;
  return StorageMismatch(target, pattern);
}

// The template is defined here and only declared in the header, so both record types must be
// instantiated for other source files to link.
template sdk::Status CheckExpectation(const sdk::TaskSource&, const sdk::TaskSource&);
template sdk::Status CheckExpectation(const sdk::TaskDestination&, const sdk::TaskDestination&);

sdk::Status CheckDestinationExpectation(const sdk::TaskDestination& destination,
                                        const std::vector<sdk::TaskDestination>& patterns) {
  std::string failures;
  for (const auto& pattern : patterns) {
    auto error = CheckExpectation(destination, pattern);
    // One met pattern is enough, and the failures gathered so far are dropped. The order of the
    // patterns therefore affects only the text of a refusal.
    if (!error) return std::nullopt;
    failures += (failures.empty() ? "" : " ") + error->Text();
  }
  // For a cloud first source and a container with a node path as destination, the primary pool
  // pattern gives "missing pool" and the storage pattern "missing storage", so the text ends in
  // "(one of [missing pool missing storage])". An empty pattern list refuses every destination.
  return sdk::Error("mismatch destination (one of [" + failures + "])");
}

}  // namespace kv::tasks
