// Reading an application/x-www-form-urlencoded body.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kvtest {

// name -> value, "+" read as a blank and %XX escapes decoded. A broken
// escape or a name given twice (which OAuth 2.0 forbids) gives nullopt.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

// A path segment with its %XX escapes decoded ("+" stays); nullopt for a
// broken escape.
std::optional<std::string> DecodePathSegment(std::string_view segment);

}  // namespace kvtest
