// The context an action or a before-hook gets: the parsed options of its
// level and of the levels above, the remaining arguments, the console and
// the program's per-run data.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/cli/command.h"
#include "src/cli/option_set.h"
#include "src/utils/console.h"

namespace kv::cli {

struct App;

// What all levels of one run share.
struct RunShared {
  const App& app;
  kv::Console& console;
  std::any& data;
};

class Context {
 public:
  Context(RunShared& run, const Command& command, std::string path, OptionSet options, std::vector<std::string> args,
          Context* parent)
      : run_(run),
        command_(command),
        path_(std::move(path)),
        options_(std::move(options)),
        args_(std::move(args)),
        parent_(parent) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The value of the option `flag` names, as its type. The nearest level
  // (this one, then the ones above) that defines the name answers. Reading a
  // name no level defines, or one defined as another kind, is a fault of the
  // program: it stops the program, in every build.
  template <class T>
  const T& Get(Flag<T> flag) const {
    const OptionValue& option = Defined(flag.name);
    const T* value = nullptr;
    if constexpr (kIsCustom<T>) {
      const auto* custom = std::get_if<CustomKind>(&option.value);
      value = custom ? custom->Get<T>() : nullptr;
    } else {
      const auto* kind = std::get_if<typename KindFor<T>::type>(&option.value);
      value = kind ? &kind->value : nullptr;
    }
    if (value == nullptr) OtherKind(flag.name);
    return *value;
  }
  // Given on this run: on the command line of the nearest level that defines
  // it, or through one of its environment variables (even an empty one). An
  // undefined name stops the program as Get does.
  template <class T>
  bool IsSet(Flag<T> flag) const {
    return IsSet(flag.name);
  }
  bool IsSet(const Option& option) const { return IsSet(option.name); }
  // Written on the command line of the nearest level that defines it (or
  // given there as if written), not only through the environment. An
  // undefined name stops the program as Get does.
  template <class T>
  bool OnCommandLine(Flag<T> flag) const {
    return Defined(flag.name).command_line_count > 0;
  }

  // Gives the option a value as if it stood on the command line (a list
  // gains the pieces; the option then counts as given).
  sdk::Status Set(std::string_view name, std::string_view text);
  // Replaces the option's value without changing whether it is given. The
  // kind must be the option's own.
  sdk::Status Replace(std::string_view name, Kind value);

  // The arguments left after this level's options (and after the name of the
  // command, for the levels above it).
  const std::vector<std::string>& args() const { return args_; }
  kv::Console& console() const { return run_.console; }
  // Per-run data of the program, shared by every level.
  std::any& data() const { return run_.data; }

  const Command& command() const { return command_; }
  Context* parent() const { return parent_; }
  // The names from the application down to this level: "kv task run".
  const std::string& path() const { return path_; }
  const App& app() const { return run_.app; }

 private:
  // The nearest level's value of `name`; stops the program when none defines it.
  const OptionValue& Defined(std::string_view name) const;
  [[noreturn]] static void OtherKind(std::string_view name);
  bool IsSet(std::string_view name) const;
  OptionValue* FindLevel(std::string_view name, OptionSet** level);

  RunShared& run_;
  const Command& command_;
  std::string path_;
  OptionSet options_;
  std::vector<std::string> args_;
  Context* parent_;
};

}  // namespace kv::cli
