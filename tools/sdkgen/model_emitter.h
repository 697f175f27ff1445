// Emits one class per model: model_<snake>.h and model_<snake>.cpp.
#pragma once

#include <string>
#include <vector>

#include "description.h"
#include "generated_files.h"

namespace sdkgen {

// The C++ type of a value of type t, written fully qualified
// ("std::vector<::sdk::Pool>").
std::string CppType(const Type& t);

std::vector<GeneratedFile> EmitModels(const Description& d);

}  // namespace sdkgen
