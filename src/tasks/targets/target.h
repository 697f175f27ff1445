// Storage targets resolved on the server: the text of one SOURCE or
// DESTINATION is read (target_url.h) and the names it holds are looked up
// through the storage services, filling a new TaskSource or TaskDestination.
#pragma once

#include <string_view>

#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "src/tasks/targets/storage_services.h"
#include "src/tasks/targets/target_url.h"
#include "src/tasks/targets/task_targets.h"

namespace kv::tasks {

// Fills `target` (a new record) from `text`, in this order:
//  - the text is read; a bad text fails before any call;
//  - a "pool" query value is shown by id or name (GET /pools/{value}) and
//    becomes the target's pool;
//  - the text (as read: less its leading slashes, or in its written kal://
//    form) becomes the node path (a source's only node path);
//  - kal: the pools of type "primary" with the host as name are listed; the
//    first one replaces the pool, else the container named by the host is
//    shown and set beside it;
//  - kal-cloud, kal-nas: the cloud connector or NAS server named by the host
//    gives the parent storage id; the first segment of the path, when the
//    path has one, the storage name; the type is "cloud" or "nas";
//  - other schemes are resolved no further.
// A failed call gives the server's own message when it sent one, any other
// error unchanged; the first failure ends the target.
template <TargetRecord T>
sdk::Status ParseTarget(const sdk::Context& ctx, const StorageServices& storage, std::string_view text, T& target);

}  // namespace kv::tasks
