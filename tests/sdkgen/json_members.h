// Finding and replacing one top-level member of a JSON fixture text, for the
// model tests that give each field of a fixture a value that must not fit.
// The fixtures hold no escaped quotes, so a string ends at the next quote.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/core/ascii.h"

namespace kvtest {

// The length of the JSON value that starts at start.
inline size_t ValueLength(std::string_view json, size_t start) {
  int depth = 0;
  for (size_t i = start; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      i = json.find('"', i + 1);
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i - start;
      --depth;
    } else if (c == ',' && depth == 0) {
      return i - start;
    }
  }
  return json.size() - start;
}

// Where the value of the top-level member named key (in any letter case)
// lies in json, as offset and length.
inline std::optional<std::pair<size_t, size_t>> FindMember(std::string_view json, std::string_view key) {
  int depth = 0;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == '"') {
      const size_t close = json.find('"', i + 1);
      const bool is_key = close + 1 < json.size() && json[close + 1] == ':';
      if (depth == 1 && is_key && sdk::EqualFoldAscii(json.substr(i + 1, close - i - 1), key)) {
        return std::pair{close + 2, ValueLength(json, close + 2)};
      }
      i = close;
    }
  }
  return std::nullopt;
}

// json with the value of its top-level member key replaced by value.
inline std::string WithMember(std::string json, std::string_view key, std::string_view value) {
  auto at = FindMember(json, key);
  if (!at) {
    ADD_FAILURE() << key << " is not a member of " << json;
    return json;
  }
  // Made anew rather than replaced in place: GCC 12 at -O3 takes the
  // in-place replace for an overlapping copy (-Wrestrict), which it is not.
  std::string out = json.substr(0, at->first);
  out.append(value).append(json, at->first + at->second);
  return out;
}

}  // namespace kvtest
