/*
 * Pads a service list with a dead placeholder for each expected service it lacks, in
 * kExpectedServices order: given only "etcd", it appends ten.
 */
#include "src/admin/dead_services.h"

#include <algorithm>
#include <string>

namespace kv::admin {

std::vector<sdk::Service> AddDeadServices(std::vector<sdk::Service> services) {
  // Taken before anything is appended and not updated, so a missing name listed twice in
  // kExpectedServices would be added twice.
  std::vector<std::string> names;
  names.reserve(services.size());
  for (const sdk::Service& service : services) names.push_back(service.GetName());
  for (std::string_view expected : kExpectedServices) {
    if (std::ranges::find(names, expected) != names.end()) continue;
    sdk::ServiceNode node;
    node.SetStatus(std::string(kStatusDead));
    sdk::Service dead;
    dead.SetName(std::string(expected));
    dead.SetNodes({node});
    services.push_back(std::move(dead));
  }
  return services;
}

}  // namespace kv::admin
