#include "sdk/core/parameters.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace sdk {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view Delimiter(std::string_view format) {
  if (format == "pipes") return "|";
  if (format == "ssv") return " ";
  if (format == "tsv") return "\t";
  if (format == "csv") return ",";
  return "";
}

// The two content-type patterns, made once and only read afterwards.
const std::regex& JsonPattern() {
  static const std::regex pattern(R"((application|text)/(vnd\.[^;]+\+)?json)", std::regex::icase);
  return pattern;
}
const std::regex& XmlPattern() {
  static const std::regex pattern(R"((application|text)/xml)", std::regex::icase);
  return pattern;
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

bool contains(const std::vector<std::string>& haystack, std::string_view needle) {
  std::string wanted = Lower(needle);
  return std::any_of(haystack.begin(), haystack.end(), [&](const std::string& s) { return Lower(s) == wanted; });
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

bool IsJSONContentType(std::string_view contentType) {
  return std::regex_search(contentType.begin(), contentType.end(), JsonPattern());
}

bool IsXMLContentType(std::string_view contentType) {
  return std::regex_search(contentType.begin(), contentType.end(), XmlPattern());
}

}  // namespace sdk
