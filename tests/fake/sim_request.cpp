/*
 * Looks headers up by a linear scan that ignores ASCII case and follows the order of the list.
 */
#include "tests/fake/sim_request.h"

#include <algorithm>

#include "sdk/core/ascii.h"

namespace kvtest {
namespace {

}  // namespace

std::optional<std::string> SimRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sdk::EqualFoldAscii(key, name)) return value;
  }
  return std::nullopt;
}

// An absent name gives an empty vector; a header sent without a value gives one empty string.
std::vector<std::string> SimRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (sdk::EqualFoldAscii(key, name)) values.push_back(value);
  }
  return values;
}

}  // namespace kvtest
