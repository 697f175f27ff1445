#include "sdk/core/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace sdk {
namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

}  // namespace

std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Spell the standard library's long names the way they are written.
  ReplaceAll(name, "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string");
  ReplaceAll(name, "std::__cxx11::", "std::");
  for (std::string_view tail : {", std::less<std::string>, std::allocator<std::pair<std::string const, int> > >",
                                ", std::less<std::string>, std::allocator<std::pair<std::string const, std::string> > >"}) {
    ReplaceAll(name, tail, ">");
  }
  return name;
}

}  // namespace sdk
