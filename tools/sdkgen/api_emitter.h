// Emits the operations: per API group the service and its request types
// (api_<snake>.h/.cpp), and the client that holds one service per group
// (api_client.h/.cpp, api_client_fwd.h).
#pragma once

#include <vector>

#include "description.h"
#include "generated_files.h"

namespace sdkgen {

std::vector<GeneratedFile> EmitApis(const Description& d);

}  // namespace sdkgen
