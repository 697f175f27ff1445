// The options of one level as parsed on one run: each option's current value
// and where it came from.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/cli/option.h"

namespace kv::cli {

// Reads an environment variable: its value (possibly empty) when it is set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

struct OptionValue {
  const Option* option = nullptr;
  Kind value;
  // How many values the command line gave (or a hook gave as if on it).
  int command_line_count = 0;
  // One of the option's environment variables is set, possibly empty.
  bool from_env = false;

  // Given on this run: on the command line or through the environment.
  bool Given() const { return command_line_count > 0 || from_env; }
};

class OptionSet {
 public:
  OptionSet() = default;
  // Every option at its default value. The options must outlive the set.
  explicit OptionSet(const std::vector<Option>& options);

  // The option called `name` (or aliased so), or null.
  OptionValue* Find(std::string_view name);
  const OptionValue* Find(std::string_view name) const;

  // Takes one value as given on the command line. `written` is the name the
  // user wrote, for the error text.
  sdk::Status SetFromCommandLine(OptionValue& option, std::string_view written, std::string_view text);

  // For every option not on the command line: the first of its environment
  // variables that is set gives the value. A variable set to an empty text
  // makes the option given; a text option then becomes empty, other kinds
  // keep their default. For an option whose empty variables count as unset,
  // the next of its variables is looked at instead.
  sdk::Status ApplyEnvironment(const EnvLookup& env);

 private:
  std::vector<OptionValue> values_;
};

}  // namespace kv::cli
