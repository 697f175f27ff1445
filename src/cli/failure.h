// How a step of kv fails, as a value: an action, a before-hook and the
// command-level steps under them give back std::optional<Failure> (empty on
// success) or std::expected<T, Failure>. The kind says how the run ends; the
// program turns it into the exit status, in one place.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "sdk/core/error.h"

namespace kv::cli {

struct Failure {
  enum class Kind {
    // An error with no message of its own: the program's fatal line carries
    // it as its error field.
    kOrdinary,
    // A fault of the command line the user can mend (a missing argument, a
    // value out of range, a target that can't be used): the message alone on
    // standard error.
    kUsage,
    // A failure told in its own words: the message alone on standard error.
    kMessage,
    // The fatal line is already written: nothing more is said.
    kLogged,
    // A command or help topic that does not exist: the message alone on
    // standard error.
    kNoSuchCommand,
  };

  Kind kind = Kind::kOrdinary;
  std::string message = {};

  Failure(Kind kind, std::string message) : kind(kind), message(std::move(message)) {}
  // An sdk error returned as it is: ordinary, with the error's text.
  Failure(const sdk::Error& error) : message(error.Text()) {}  // NOLINT: `return error;` from an action

  static Failure Usage(std::string message) { return {Kind::kUsage, std::move(message)}; }
  static Failure Message(std::string message) { return {Kind::kMessage, std::move(message)}; }
  static Failure Logged() { return {Kind::kLogged, ""}; }
  static Failure NoSuchCommand(std::string message) { return {Kind::kNoSuchCommand, std::move(message)}; }
};

}  // namespace kv::cli
