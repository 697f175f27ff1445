// Moving a list out of a decoded answer instead of copying it: a listing's
// formatter takes the answer's records themselves, so printing a long list
// does not hold it twice.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kv::client {

// The field that a model's Get<F>Ok() gives, moved out; an absent field
// gives an empty value.
template <class T>
T TakeField(std::pair<T*, bool> field) {
  return field.first != nullptr ? std::move(*field.first) : T();
}

// The text field that a model's Get<F>Ok() gives, read where the model holds
// it (Get<F>() would copy it); an absent field gives the empty text.
inline std::string_view FieldText(std::pair<const std::string*, bool> field) {
  return field.first != nullptr ? std::string_view(*field.first) : std::string_view();
}

}  // namespace kv::client
