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
  return v != nullptr ? *v : 0.0;
}

const std::string& JsonValue::AsString() const {
  const std::string* v = std::get_if<std::string>(&value_);
  return v != nullptr ? *v : kEmptyString;
}

const JsonValue::Array& JsonValue::AsArray() const {
  const Array* v = std::get_if<Array>(&value_);
  return v != nullptr ? *v : kEmptyArray;
}

const JsonValue::Object& JsonValue::AsObject() const {
  const Object* v = std::get_if<Object>(&value_);
  return v != nullptr ? *v : kEmptyObject;
}

}  // namespace sdk
