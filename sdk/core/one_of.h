// Reading a result that is one of several models (a one-of). There is no tag
// on the wire: each member model is tried in turn on the whole body, and the
// body must fit exactly one of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "sdk/core/error.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/model_support.h"

namespace sdk::internal {

// Tries one member model on the whole body. The member is read like any
// model (keys of other shapes are skipped; a body of null leaves it absent)
// and counts when reading reports nothing and its JSON form is not "{}". An
// absent member writes as null, not "{}", so a body of null counts for every
// member. A member that does not count is left absent.
//
// budget: what is left of the bytes the members kept may take together; a
// member that counts takes its share. Reading a member past it leaves the
// member absent and sets `spent` to the budget's error.
template <class M>
bool TryOneOfMember(std::string_view data, JsonOrigin origin, std::size_t& budget, Status& spent,
                    std::optional<M>& member) {
  member.reset();
  JsonReader r(data, origin, budget);
  std::optional<M> value;
  ReadOptional(r, value, {});
  if (Status status = r.Finish()) {
    if (r.OverBudget()) spent = std::move(status);
    return false;
  }
  if (value) {
    const Expected<std::string> json = value->MarshalJSON();
    if (json && *json == "{}") return false;
  }
  budget -= r.Charged();
  member = std::move(value);
  return true;
}

// The error of a one-of named `name` whose body fit `matches` members (not
// one): "Data matches more than one schema in oneOf(name)" for several,
// "Data failed to match schemas in oneOf(name)" for none.
Error OneOfMismatch(std::string_view name, int matches);

}  // namespace sdk::internal
