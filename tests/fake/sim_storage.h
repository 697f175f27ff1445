// Storage area of the simulated server: pools, containers, cloud connectors
// and NAS servers, each listed or shown by id or by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvtest {

struct SimPool {
  int id = 0;
  std::string name;
  std::string type;     // "primary", "active_archive", "offline_archive", ...
  std::string content;  // "tape", "nas", "cloud"
};

struct SimContainer {
  std::int64_t id = 0;
  std::string name;
};

// A cloud connector or a NAS server.
struct SimStorageServer {
  std::int64_t id = 0;
  std::string name;
};

struct StorageState {
  std::vector<SimPool> pools;
  std::vector<SimContainer> containers;
  std::vector<SimStorageServer> cloud_connectors;
  std::vector<SimStorageServer> nas;
};

// The records as the server answers them.
nlohmann::json PoolRecord(const SimPool& pool);
nlohmann::json ContainerRecord(const SimContainer& container);
nlohmann::json StorageServerRecord(const SimStorageServer& server);

}  // namespace kvtest
