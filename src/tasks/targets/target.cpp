/*
 * Turns the text of one target into a record by asking the server about the names in it.
 * ParseTarget reads the text first, looks up a pool given in the query, stores the node path, and
 * then lets the scheme choose at most one of SetPrimary, SetCloud and SetNAS. Each step writes
 * straight into the caller's record, so after a failure it may be partly filled and should be
 * dropped.
 */
#include "src/tasks/targets/target.h"

#include <utility>

#include "src/client/server_error.h"

namespace kv::tasks {
namespace {

sdk::Error ServerError(const sdk::Error& error) { return client::GetGenericOpenAPIError(error); }

template <TargetRecord T>
void SetNodePath(T& target, std::string text) {
  if constexpr (std::is_same_v<T, sdk::TaskSource>) {
    auto paths = target.GetNodePaths();
    // Appends to what the record already holds, so a source that is parsed into twice would
    // collect two paths; the caller passes a new record each time.
    paths.push_back(std::move(text));
    target.SetNodePaths(std::move(paths));
  } else {
    target.SetNodePath(std::move(text));
  }
}

template <TargetRecord T>
sdk::Status SetPool(const sdk::Context& ctx, const StorageServices& storage, const std::string& pool, T& target) {
  auto answer = storage.pools.ShowPool(ctx, pool).Execute();
  if (answer.error) return ServerError(*answer.error);
  target.SetPool(std::move(answer.result));
  return std::nullopt;
}

template <TargetRecord T>
sdk::Status SetPrimary(const sdk::Context& ctx, const StorageServices& storage, const TargetUrl& url, T& target) {
  auto pools = storage.pools.IndexPools(ctx).Name(url.host).Type_("primary").Execute();
  if (pools.error) return ServerError(*pools.error);
  // A count without a list falls back to the container, like no pool. The
  // first pool is moved out of the listing, not copied: its name may be as
  // long as the answer.
  const auto [listed, has_list] = pools.result.GetPoolsOk();
  // All parts are checked before front() is called, since it is undefined on an empty list and the
  // count is a separate member that may disagree with the list.
  if (pools.result.HasCount() && pools.result.GetCount() >= 1 && has_list && !listed->empty()) {
    target.SetPool(std::move(listed->front()));
    return std::nullopt;
  }
  auto container = storage.containers.ShowContainer(ctx, url.host).Execute();
  if (container.error) return ServerError(*container.error);
  // A pool from the query stays in place. KindOf looks at the pool's type first, so such a target
  // may be judged by its pool rather than by this container.
  target.SetContainer(std::move(container.result));
  return std::nullopt;
}

// The parent storage id, the storage name (the path's first segment, even
// empty, when the path has a "/") and the type.
template <TargetRecord T>
void SetStorage(const TargetUrl& url, std::int64_t parent_id, std::string type, T& target) {
  target.SetParentStorageId(parent_id);
  // For "/bucket/dir", slash is 0 and next is 7, so substr(1, 6) gives "bucket". For "/bucket"
  // next is npos, which takes the rest. For "/" the name is empty but present, while a path
  // without a slash leaves it absent, and StorageMismatch tells these two apart.
  if (size_t slash = url.path.find('/'); slash != std::string::npos) {
    size_t next = url.path.find('/', slash + 1);
    target.SetStorageName(url.path.substr(slash + 1, next == std::string::npos ? next : next - slash - 1));
  }
  target.SetType(std::move(type));
}

template <TargetRecord T>
sdk::Status SetCloud(const sdk::Context& ctx, const StorageServices& storage, const TargetUrl& url, T& target) {
  auto connector = storage.cloud_connectors.ShowCloudConnector(ctx, url.host).Execute();
  if (connector.error) return ServerError(*connector.error);
  // The type set here is what GetTargetType later returns, ahead of anything it would derive.
  SetStorage(url, connector.result.GetId(), "cloud", target);
  return std::nullopt;
}

template <TargetRecord T>
sdk::Status SetNAS(const sdk::Context& ctx, const StorageServices& storage, const TargetUrl& url, T& target) {
  auto nas = storage.nas.ShowNas(ctx, url.host).Execute();
  if (nas.error) return ServerError(*nas.error);
  SetStorage(url, nas.result.GetId(), "nas", target);
  return std::nullopt;
}

}  // namespace

template <TargetRecord T>
sdk::Status ParseTarget(const sdk::Context& ctx, const StorageServices& storage, std::string_view text, T& target) {
  auto url = ReadTargetUrl(text);
  if (!url) return url.error();
  if (url->pool) {
    // Done before the scheme is looked at, so that a primary pool found by SetPrimary overrides
    // the one from the query.
    if (auto error = SetPool(ctx, storage, *url->pool, target)) return error;
  }
  SetNodePath(target, url->text);
  if (url->scheme == kPrimaryScheme) return SetPrimary(ctx, storage, *url, target);
  if (url->scheme == kCloudScheme) return SetCloud(ctx, storage, *url, target);
  if (url->scheme == kNasScheme) return SetNAS(ctx, storage, *url, target);
  return std::nullopt;
}

// Instantiated for both record types, because the definition is not visible to files that include
// only the header.
template sdk::Status ParseTarget(const sdk::Context&, const StorageServices&, std::string_view, sdk::TaskSource&);
template sdk::Status ParseTarget(const sdk::Context&, const StorageServices&, std::string_view, sdk::TaskDestination&);

}  // namespace kv::tasks
