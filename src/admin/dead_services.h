// The services the system always expects to run, and the completion of a
// service list with those missing from it.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "sdk/model_service.h"

namespace kv::admin {

inline constexpr std::array<std::string_view, 11> kExpectedServices = {"etcd",
                                                                       "kafka",
                                                                       "redis",
                                                                       "mysql",
                                                                       "mongo",
                                                                       "rovoda.front",
                                                                       "rovoda.scheduler",
                                                                       "rovoda.monitoring",
                                                                       "rovoda.dispatcher",
                                                                       "rovoda.mover",
                                                                       "rovoda.finalizer"};

// The node status of a service that runs; any other status counts as dead.
inline constexpr std::string_view kStatusAlive = "STATUS_ALIVE";
inline constexpr std::string_view kStatusDead = "STATUS_DEAD";

// The given services in their order, then, for every expected service that
// no given service names (exact comparison), one with that name only and a
// single node whose only field is the status STATUS_DEAD.
std::vector<sdk::Service> AddDeadServices(std::vector<sdk::Service> services);

}  // namespace kv::admin
