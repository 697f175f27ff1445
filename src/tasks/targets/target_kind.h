// What a resolved storage target is, for the source and destination rules,
// the workflow type and the "type" sent with each source and destination.
#pragma once

#include <string>

#include "src/tasks/targets/task_targets.h"

namespace kv::tasks {

// Pool types the rules act on.
inline constexpr std::string_view kPrimaryPool = "primary";
inline constexpr std::string_view kActiveArchivePool = "active_archive";
inline constexpr std::string_view kOfflineArchivePool = "offline_archive";

enum class TargetKind {
  kActiveArchivePool,
  kOfflineArchivePool,
  kPrimaryPool,
  kContainer,
  kCloudOrNas,  // a parent storage id or a storage name
  kOther,       // another scheme, or a pool of another type or without one
};

// The first that matches, in the order of the enumeration.
template <TargetRecord T>
TargetKind KindOf(const T& target);

// The type sent for a target: its own type (cloud, nas) when it has one;
// without pool "container" when it has a container, else empty; with a pool
// of content tape, cloud or nas "primary_<content>" for a primary pool and
// "secondary_<content>" for any other; else empty.
template <TargetRecord T>
std::string GetTargetType(const T& target);

}  // namespace kv::tasks
