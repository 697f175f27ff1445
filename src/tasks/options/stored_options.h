// The stored default options of one command: the JSON object an alias keeps
// under "default_flags" for the command's name, read as an option source.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"

namespace kv::tasks {

class StoredOptions {
 public:
  // An empty source.
  StoredOptions() = default;
  // A source over a JSON object (null gives an empty source). Any other
  // value is an error. A later member replaces an earlier one of its name.
  static sdk::Expected<StoredOptions> Read(std::string_view json);

  bool Has(std::string_view name) const;

  // The value under `name` read as the kind of an option; a value of another
  // JSON kind (null included) is an error naming the option.
  sdk::Expected<bool> Bool(std::string_view name) const;
  sdk::Expected<std::string> Text(std::string_view name) const;
  // A number; a fraction is dropped towards zero. Integer texts are read
  // exactly; a value outside [low, high] is an error.
  sdk::Expected<std::int64_t> Integer(std::string_view name, std::int64_t low, std::int64_t high) const;
  // An array of strings, or nothing (missing, empty, or not an array of
  // strings only).
  std::optional<std::vector<std::string>> TextList(std::string_view name) const;
  // The JSON kind of the value, for messages ("string", "number", ...).
  std::string KindName(std::string_view name) const;

 private:
  // Member name -> its value's JSON text, exactly as stored.
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace kv::tasks
