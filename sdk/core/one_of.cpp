/*
 * Builds the error for a one-of body that fit no member model or more than one.
 */
#include "sdk/core/one_of.h"

#include <string>

namespace sdk::internal {

Error OneOfMismatch(std::string_view name, int matches) {
  const std::string what = matches > 1 ? "Data matches more than one schema in oneOf(" : "Data failed to match schemas in oneOf(";
  return Error(what + std::string(name) + ")");
}

}  // namespace sdk::internal
