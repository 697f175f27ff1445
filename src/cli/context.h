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

  // Option lookups. The nearest level (this one, then the ones above) that
  // defines `name` answers; an undefined name or another kind gives the zero
  // value.
  bool Bool(std::string_view name) const;
  std::string Text(std::string_view name) const;
  int Int(std::string_view name) const;
  std::int64_t Int64(std::string_view name) const;
  std::vector<std::string> TextList(std::string_view name) const;
  // The value of a custom kind, or null when it holds no T.
  template <class T>
  const T* Get(std::string_view name) const {
    const OptionValue* option = Find(name);
    if (option == nullptr) return nullptr;
    const auto* custom = std::get_if<CustomKind>(&option->value);
    return custom ? std::any_cast<T>(&custom->value) : nullptr;
  }
  // Given on this run: on the command line of the nearest level that defines
  // it, or through one of its environment variables (even an empty one).
  bool IsSet(std::string_view name) const;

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
  const OptionValue* Find(std::string_view name) const;
  OptionValue* FindLevel(std::string_view name, OptionSet** level);

  RunShared& run_;
  const Command& command_;
  std::string path_;
  OptionSet options_;
  std::vector<std::string> args_;
  Context* parent_;
};

}  // namespace kv::cli
