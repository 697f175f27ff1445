// Emits one class per model: model_<snake>.h and model_<snake>.cpp; and
// all_models.h, which includes them all and lists every model class in the
// X-macro SDK_FOR_EACH_MODEL(X).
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
