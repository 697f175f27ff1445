// XML bodies, read and written through their JSON form, so that models need
// no XML code of their own.
//
// The mapping: the root element stands for the whole value (its name is not
// kept); an object is a sequence of child elements named by its keys; an
// array under a key is that element repeated (an array inside an array, or
// at the top, repeats an element named "item"); a scalar is the element's
// text and null an empty element. When reading, child elements of the same
// name become an array; an element without child elements becomes a number
// when its text is a JSON number, true or false for exactly those texts,
// else a string (an empty element is ""). A name is read as UTF-8, each
// byte that is not part of it standing for U+FFFD, so names that differ only
// in such bytes are one key. Attributes, comments and processing
// instructions are ignored. A document type declaration is refused, and no
// entity is ever expanded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "sdk/core/json_reader.h"

namespace sdk::internal {

// The JSON text (compact, keys sorted) of an XML document. A document that
// could take more than `budget` bytes to read (a bound counted from its
// tags and attributes before it is read) fails with DecodedBudgetText.
Expected<std::string> XmlToJson(std::string_view xml, std::size_t budget = kUnboundedDecode);

// An XML document whose root element, named root_name, holds the JSON value.
// Fails for a key or root name that is not an XML name, for a string holding
// a NUL character, and for text that is not JSON.
Expected<std::string> JsonToXml(std::string_view json, std::string_view root_name);

}  // namespace sdk::internal
