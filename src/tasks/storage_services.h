// The storage services that resolve target names, taken from an API client
// without including the whole generated client.
#pragma once

#include "sdk/api_cloud_connectors.h"
#include "sdk/api_containers.h"
#include "sdk/api_nas.h"
#include "sdk/api_pools.h"

namespace kv::tasks {

struct StorageServices {
  const sdk::PoolsApiService& pools;
  const sdk::ContainersApiService& containers;
  const sdk::CloudConnectorsApiService& cloud_connectors;
  const sdk::NasApiService& nas;
};

// The services of an sdk::APIClient (a template, so that only the caller
// needs the client's full type).
template <class Client>
StorageServices StorageServicesOf(const Client& client) {
  return {client.PoolsApi, client.ContainersApi, client.CloudConnectorsApi, client.NasApi};
}

}  // namespace kv::tasks
