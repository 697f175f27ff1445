#include "src/cli/context.h"

#include <cstdio>
#include <cstdlib>

namespace kv::cli {
namespace {

// A lookup of a name that no level defines is a fault of the program (a
// misspelt or stale option name), never of the user: the debug builds that
// run the tests stop on it at once; a release build answers the zero value.
const OptionValue* Defined(const OptionValue* option, std::string_view name) {
#ifndef NDEBUG
  if (option == nullptr) {
    std::fprintf(stderr, "kv: lookup of the undefined option name \"%.*s\"\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
#else
  (void)name;
#endif
  return option;
}

template <class K>
const K* KindOf(const OptionValue* option) {
  return option ? std::get_if<K>(&option->value) : nullptr;
}

}  // namespace

const OptionValue* Context::Find(std::string_view name) const {
  for (const Context* level = this; level != nullptr; level = level->parent_) {
    if (const OptionValue* option = level->options_.Find(name)) return option;
  }
  return Defined(nullptr, name);
}

OptionValue* Context::FindLevel(std::string_view name, OptionSet** set) {
  for (Context* level = this; level != nullptr; level = level->parent_) {
    if (OptionValue* option = level->options_.Find(name)) {
      *set = &level->options_;
      return option;
    }
  }
  return nullptr;
}

bool Context::Bool(std::string_view name) const {
  auto* kind = KindOf<BoolKind>(Find(name));
  return kind && kind->value;
}

std::string Context::Text(std::string_view name) const {
  auto* kind = KindOf<TextKind>(Find(name));
  return kind ? kind->value : std::string();
}

int Context::Int(std::string_view name) const {
  auto* kind = KindOf<IntKind>(Find(name));
  return kind ? kind->value : 0;
}

std::int64_t Context::Int64(std::string_view name) const {
  auto* kind = KindOf<Int64Kind>(Find(name));
  return kind ? kind->value : 0;
}

std::vector<std::string> Context::TextList(std::string_view name) const {
  auto* kind = KindOf<TextListKind>(Find(name));
  return kind ? kind->value : std::vector<std::string>();
}

bool Context::IsSet(std::string_view name) const {
  const OptionValue* option = Find(name);
  return option && option->Given();
}

sdk::Status Context::Set(std::string_view name, std::string_view text) {
  OptionSet* set = nullptr;
  OptionValue* option = FindLevel(name, &set);
  if (option == nullptr) return sdk::Error("no such flag -" + std::string(name));
  return set->SetFromCommandLine(*option, name, text);
}

sdk::Status Context::Replace(std::string_view name, Kind value) {
  OptionSet* set = nullptr;
  OptionValue* option = FindLevel(name, &set);
  if (option == nullptr) return sdk::Error("no such flag -" + std::string(name));
  if (option->value.index() != value.index()) return sdk::Error("flag -" + std::string(name) + " is of another kind");
  if (auto* custom = std::get_if<CustomKind>(&value); custom && !custom->parse) {
    custom->parse = std::get<CustomKind>(option->value).parse;
  }
  option->value = std::move(value);
  return std::nullopt;
}

}  // namespace kv::cli
