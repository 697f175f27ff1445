#include "src/cli/context.h"

#include <cstdio>
#include <cstdlib>

namespace kv::cli {
namespace {

// A lookup the command tree cannot answer is a fault of the program (a
// misspelt or stale option, or a function reading an option its command does
// not define), never of the user. It stops the program in every build, so
// that a release build cannot carry on with a made-up value.
[[noreturn]] void OptionFault(const char* what, std::string_view name) {
  std::fprintf(stderr, "kv: %s \"%.*s\"\n", what, static_cast<int>(name.size()), name.data());
  std::abort();
}

}  // namespace

const OptionValue& Context::Defined(std::string_view name) const {
  for (const Context* level = this; level != nullptr; level = level->parent_) {
    if (const OptionValue* option = level->options_.Find(name)) return *option;
  }
  OptionFault("lookup of the undefined option name", name);
}

void Context::OtherKind(std::string_view name) { OptionFault("lookup as another kind of the option", name); }

OptionValue* Context::FindLevel(std::string_view name, OptionSet** set) {
  for (Context* level = this; level != nullptr; level = level->parent_) {
    if (OptionValue* option = level->options_.Find(name)) {
      *set = &level->options_;
      return option;
    }
  }
  return nullptr;
}

bool Context::IsSet(std::string_view name) const { return Defined(name).Given(); }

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
  option->value = std::move(value);
  return std::nullopt;
}

}  // namespace kv::cli
