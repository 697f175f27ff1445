// The storage services that resolve target names, each a handle on one API
// client (client::SDKClient::client), without the whole generated client.
#pragma once

#include "sdk/api_client_fwd.h"
#include "sdk/api_cloud_connectors.h"
#include "sdk/api_containers.h"
#include "sdk/api_nas.h"
#include "sdk/api_pools.h"

namespace kv::tasks {

struct StorageServices {
  explicit StorageServices(sdk::APIClient* client)
      : pools(client), containers(client), cloud_connectors(client), nas(client) {}

  sdk::PoolsApiService pools;
  sdk::ContainersApiService containers;
  sdk::CloudConnectorsApiService cloud_connectors;
  sdk::NasApiService nas;
};

}  // namespace kv::tasks
