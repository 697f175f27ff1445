#include "sdk/core/parameters.h"

#include <algorithm>
#include <vector>

#include "sdk/core/ascii.h"
#include "sdk/core/json_reader.h"

namespace sdk {
namespace {

std::string_view Delimiter(std::string_view format) {
  if (format == "pipes") return "|";
  if (format == "ssv") return " ";
  if (format == "tsv") return "\t";
  if (format == "csv") return ",";
  return "";
}

bool StartsWithFold(std::string_view s, size_t at, std::string_view prefix) {
  return at + prefix.size() <= s.size() && EqualFoldAscii(s.substr(at, prefix.size()), prefix);
}

// Where the media type after "application/" or "text/" starting at `at`
// begins, or npos.
size_t AfterTopLevelType(std::string_view s, size_t at) {
  if (StartsWithFold(s, at, "application/")) return at + 12;
  if (StartsWithFold(s, at, "text/")) return at + 5;
  return std::string_view::npos;
}

}  // namespace

std::string parameterToString(const std::string& value, std::string_view) { return value; }
std::string parameterToString(const char* value, std::string_view) { return value; }
std::string parameterToString(bool value, std::string_view) { return value ? "true" : "false"; }
std::string parameterToString(int32_t value, std::string_view) { return std::to_string(value); }
std::string parameterToString(int64_t value, std::string_view) { return std::to_string(value); }
std::string parameterToString(const DateTime& value, std::string_view) { return value.FormatSeconds(); }

std::string parameterToString(const std::vector<std::string>& value, std::string_view collectionFormat) {
  std::string out;
  std::string_view delimiter = Delimiter(collectionFormat);
  for (size_t i = 0; i < value.size(); ++i) {
    if (i) out += delimiter;
    out += value[i];
  }
  return out;
}

}  // namespace sdk

namespace sdk::internal {

bool contains(const std::vector<std::string>& haystack, std::string_view needle) {
  return std::any_of(haystack.begin(), haystack.end(), [&](const std::string& s) { return EqualFoldAscii(s, needle); });
}

std::string selectHeaderAccept(const std::vector<std::string>& accepts) {
  if (accepts.empty()) return "";
  if (contains(accepts, "application/json")) return "application/json";
  std::string out;
  for (size_t i = 0; i < accepts.size(); ++i) {
    if (i) out += ',';
    out += accepts[i];
  }
  return out;
}

std::string selectHeaderContentType(const std::vector<std::string>& contentTypes) {
  if (contentTypes.empty()) return "";
  if (contains(contentTypes, "application/json")) return "application/json";
  return contentTypes.front();
}

// The JSON pattern, (?i)(application|text)/(vnd\.[^;]+\+)?json searched
// anywhere, matched in linear time: a regular-expression engine that
// backtracks recursively overflows the stack on a long header.
bool IsJSONContentType(std::string_view contentType) {
  const std::string_view s = contentType;
  const size_t n = s.size();
  // next_semicolon[i]: the first ';' at or after i; next_plus_json[i]: the
  // first "+json" starting at or after i (n when none).
  std::vector<size_t> next_semicolon(n + 1, n), next_plus_json(n + 1, n);
  for (size_t i = n; i-- > 0;) {
    next_semicolon[i] = s[i] == ';' ? i : next_semicolon[i + 1];
    next_plus_json[i] = StartsWithFold(s, i, "+json") ? i : next_plus_json[i + 1];
  }
  for (size_t i = 0; i < n; ++i) {
    size_t sub = AfterTopLevelType(s, i);
    if (sub == std::string_view::npos) continue;
    if (StartsWithFold(s, sub, "json")) return true;
    if (StartsWithFold(s, sub, "vnd.") && sub + 5 <= n) {
      // At least one byte other than ';' between "vnd." and "+json".
      size_t plus = next_plus_json[sub + 5];
      if (plus < n && plus <= next_semicolon[sub + 4]) return true;
    }
  }
  return false;
}

// The XML pattern, (?i)(application|text)/xml searched anywhere.
bool IsXMLContentType(std::string_view contentType) {
  for (size_t i = 0; i < contentType.size(); ++i) {
    size_t sub = AfterTopLevelType(contentType, i);
    if (sub != std::string_view::npos && StartsWithFold(contentType, sub, "xml")) return true;
  }
  return false;
}

}  // namespace sdk::internal
