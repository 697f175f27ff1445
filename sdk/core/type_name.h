// Readable C++ type names for error texts about values of the wrong type.
#pragma once

#include <any>
#include <string>
#include <typeinfo>

namespace sdk::internal {

std::string TypeName(const std::type_info& type);
inline std::string TypeName(const std::any& value) { return TypeName(value.type()); }

}  // namespace sdk::internal
