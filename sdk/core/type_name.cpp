#include "sdk/core/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <typeindex>

namespace sdk::internal {
namespace {

using Text = std::string;
using TextMap = std::map<Text, Text>;

// The names of the types that call-context values usually have, spelled the
// way they are written; the demangled names carry every default argument.
const std::map<std::type_index, std::string_view>& KnownNames() {
  static const std::map<std::type_index, std::string_view> names = {
      {typeid(Text), "std::string"},
      {typeid(const char*), "const char*"},
      {typeid(std::map<Text, int>), "std::map<std::string, int>"},
      {typeid(TextMap), "std::map<std::string, std::string>"},
      {typeid(std::map<Text, TextMap>), "std::map<std::string, std::map<std::string, std::string>>"},
  };
  return names;
}

}  // namespace

std::string TypeName(const std::type_info& type) {
  const auto& known = KnownNames();
  if (auto it = known.find(type); it != known.end()) return std::string(it->second);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? demangled.get() : type.name();
}

}  // namespace sdk::internal
