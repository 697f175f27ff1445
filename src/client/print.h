// Printing a command's result as text or, with the option json, as JSON.
#pragma once

#include <string>

#include "sdk/core/error.h"
#include "src/utils/console.h"

namespace kv::client {

// A result that prints itself once.
class Formatter {
 public:
  virtual ~Formatter() = default;
  // The JSON form; an error when the result cannot be encoded.
  virtual sdk::Expected<std::string> JSON() const = 0;
  virtual std::string String() const = 0;
};

// Writes the JSON form (json on) or the text form to standard output, then one
// line break. Gives the JSON encoding error, having printed nothing.
sdk::Status Print(Console& console, bool json, const Formatter& formatter);

}  // namespace kv::client
