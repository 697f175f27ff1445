// The rules that judge the sources and the destination of a task against
// the first source. A pattern is a record whose present members the judged
// target must have; where the pattern's pool has a type, a content or an id,
// or its container an id, the target's must be equal.
#pragma once

#include <optional>
#include <vector>

#include "sdk/core/error.h"
#include "src/tasks/targets/task_targets.h"

namespace kv::tasks {

struct Expectations {
  // What every source, the first included, must meet.
  sdk::TaskSource source;
  // The destination must meet one of these, tried in order; absent when the
  // first source's kind takes no destination (every argument is a source).
  std::optional<std::vector<sdk::TaskDestination>> destinations;
};

// By the kind of the first source:
//   active-archive pool   its pool, node paths       no destination
//   offline-archive pool  its pool, node paths       container + node; primary pool + node;
//                                                    pool of its type and content + node
//   primary pool          its pool, node paths       container + node; any pool;
//                                                    parent storage id + storage name
//   container             its container id, nodes    primary pool + node; active-archive pool;
//                                                    offline-archive pool
//   cloud or NAS storage  parent storage id +        primary pool + node;
//                         storage name               parent storage id + storage name
//   anything else         nothing                    no destination
Expectations GetExpectations(const sdk::TaskSource& first);

// The first failure, in this order: "missing container", "mismatch
// container id", "missing node" (destinations), "missing nodes" (sources),
// "missing pool", "mismatch pool type", "mismatch pool content", "mismatch
// pool id", "missing storage".
template <TargetRecord T>
sdk::Status CheckExpectation(const T& target, const T& pattern);

// Accepted at the first pattern met; else "mismatch destination (one of
// [e1 e2 ...])" with each pattern's failure in order.
sdk::Status CheckDestinationExpectation(const sdk::TaskDestination& destination,
                                        const std::vector<sdk::TaskDestination>& patterns);

}  // namespace kv::tasks
