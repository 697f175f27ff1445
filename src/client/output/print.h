// Printing a command's result as text or, with the option json, as JSON.
//
// Results go to standard output only. JSON forms are indented with one
// blank per level; a list is printed as the JSON objects of its elements,
// each followed by a line break, never as a JSON array. Text forms carry
// their colours; they reach the screen only when standard output is a
// terminal that takes them and NO_COLOR is not set (see colors.h).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "sdk/core/json_writer.h"
#include "sdk/core/model_support.h"
#include "src/cli/option_set.h"
#include "src/utils/console.h"

namespace kv::client {

// A result that prints itself once.
class Formatter {
 public:
  virtual ~Formatter() = default;
  // The JSON form, compact: one or more JSON values, each followed by what
  // is printed after it as it is (the line break after a list's element).
  // Print indents it by JSONIndent() per level as it writes it. An error
  // when the result cannot be encoded; by default an error, for a result
  // that writes its JSON form through WriteJSON instead.
  virtual sdk::Expected<std::string> JSON() const;
  // What the printed JSON form is indented by per level.
  virtual std::string_view JSONIndent() const { return " "; }
  // Hands the JSON form, indented by JSONIndent() per level, to `sink` piece
  // by piece as it is made; an error when the result cannot be encoded,
  // before any piece is handed over. By default JSON() indented; a form that
  // can write its values as it makes them does so here instead, so that a
  // long value is never held whole as escaped text.
  virtual sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const;
  // Writes the text form to `out` and the line break after it; without
  // `colors`, without its SGR sequences.
  virtual void WriteText(std::ostream& out, bool colors) const = 0;
};

// A result whose text form is made whole, as one piece: WriteText writes
// String() and a line break.
class TextFormatter : public Formatter {
 public:
  virtual std::string String() const = 0;
  void WriteText(std::ostream& out, bool colors) const final;
};

// Writes the JSON form (json on), indented as it is written, or the text form
// to standard output, then one line break. Gives the JSON encoding error,
// having printed nothing; a failed write is not reported. `env` is the run's
// environment, for NO_COLOR.
sdk::Status Print(Console& console, const cli::EnvLookup& env, bool json, const Formatter& formatter);

// Runs `write` once on a writer that only checks, and, when nothing failed,
// again on one that hands its text to `sink` indented by `indent`: the
// result's JSON form is written as it is made, and never in part when it
// cannot be encoded. Gives the encoding error.
sdk::Status WriteCheckedJSON(std::string_view indent, const sdk::JsonTextSink& sink,
                             const std::function<void(sdk::JsonWriter& w)>& write);

// Writes each model of the range as a JSON value followed by a line break:
// a list printed as JSON, written as it is made.
template <class Range>
sdk::Status WriteJSONList(const Range& models, std::string_view indent, const sdk::JsonTextSink& sink) {
  return WriteCheckedJSON(indent, sink, [&](sdk::JsonWriter& w) {
    for (const auto& model : models) {
      sdk::internal::WriteValue(w, model);
      w.Between("\n");
    }
  });
}

}  // namespace kv::client
