// What an action or a before-hook gives back: success, an exit-coded error
// (its message goes to standard error and the run ends with its status) or an
// ordinary error (the program decides how it is reported; status 1).
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "sdk/core/error.h"

namespace kv::cli {

struct ExitError {
  std::string message = {};
  int status = 1;
};

class Outcome {
 public:
  Outcome() = default;
  Outcome(sdk::Error error) : value_(std::move(error)) {}  // NOLINT: `return err;` from an action
  Outcome(sdk::Status status) {                            // NOLINT: `return SomeCall();`
    if (status) value_ = std::move(*status);
  }
  Outcome(ExitError exit) : value_(std::move(exit)) {}  // NOLINT

  static Outcome Exit(std::string message, int status) { return ExitError{std::move(message), status}; }

  bool Ok() const { return std::holds_alternative<std::monostate>(value_); }
  // The ordinary error, or null.
  const sdk::Error* AsError() const { return std::get_if<sdk::Error>(&value_); }
  // The exit-coded error, or null.
  const ExitError* AsExit() const { return std::get_if<ExitError>(&value_); }

 private:
  std::variant<std::monostate, sdk::Error, ExitError> value_;
};

}  // namespace kv::cli
