/*
 * Each accessor asks the variant for one alternative through std::get_if, which gives null rather
 * than throwing on another kind, so lookups can be chained without checking kinds first.
 */
#include "sdk/core/json_value.h"

namespace sdk {
namespace {

// Immutable empty values handed out by the accessors for a value of another kind.
const std::string kEmptyString;
const JsonValue::Array kEmptyArray;
const JsonValue::Object kEmptyObject;

}  // namespace

bool JsonValue::AsBool() const {
  const bool* v = std::get_if<bool>(&value_);
  return v != nullptr && *v;
}

double JsonValue::AsNumber() const {
  const double* v = std::get_if<double>(&value_);
  // The string "5" reads as 0.0, just as a held 0 does; IsNumber tells them apart.
  return v != nullptr ? *v : 0.0;
}

const std::string& JsonValue::AsString() const {
  const auto* v = std::get_if<Held<std::string>>(&value_);
  // The held string sits in this value's own heap block, so assigning to the value or destroying
  // it leaves the reference dangling.
  return v != nullptr ? *v->get() : kEmptyString;
}

const JsonValue::Array& JsonValue::AsArray() const {
  const auto* v = std::get_if<Held<Array>>(&value_);
  return v != nullptr ? *v->get() : kEmptyArray;
}

const JsonValue::Object& JsonValue::AsObject() const {
  const auto* v = std::get_if<Held<Object>>(&value_);
  return v != nullptr ? *v->get() : kEmptyObject;
}

}  // namespace sdk
