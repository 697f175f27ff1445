// Turning operation parameters into texts and headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/date_time.h"

namespace sdk {

// A path or query parameter as text. A list's elements are joined by the
// delimiter of the collection format ("pipes" "|", "ssv" a blank, "tsv" a
// tab, "csv" a comma, any other nothing); elements are never split.
std::string parameterToString(const std::string& value, std::string_view collectionFormat = "");
std::string parameterToString(const char* value, std::string_view collectionFormat = "");
std::string parameterToString(bool value, std::string_view collectionFormat = "");
std::string parameterToString(int32_t value, std::string_view collectionFormat = "");
std::string parameterToString(int64_t value, std::string_view collectionFormat = "");
std::string parameterToString(const DateTime& value, std::string_view collectionFormat = "");
std::string parameterToString(const std::vector<std::string>& value, std::string_view collectionFormat = "");

}  // namespace sdk

namespace sdk::internal {

// True when an entry equals text once both are lower case.
bool contains(const std::vector<std::string>& haystack, std::string_view needle);
// "" for no types, "application/json" when listed, else all joined by ",".
std::string selectHeaderAccept(const std::vector<std::string>& accepts);
// "" for no types, "application/json" when listed, else the first.
std::string selectHeaderContentType(const std::vector<std::string>& contentTypes);

// Searched anywhere in a content type, ignoring case.
bool IsJSONContentType(std::string_view contentType);
bool IsXMLContentType(std::string_view contentType);

}  // namespace sdk::internal
