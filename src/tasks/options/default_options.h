// The before-hook of copy and move: the selected alias's stored default
// options for the command's name ("copy" or "move", also when called as cp
// or mv) stand in for the options this run does not give.
#pragma once

#include <vector>

#include "sdk/core/error.h"
#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/tasks/options/stored_options.h"

namespace kv::tasks {

// The stored defaults of the running command in the selected alias; an
// empty source when there are none. A stored value that is not a JSON
// object fails with "Unable to create input source with context: inner
// error: " and a line break, then the reason in single quotes.
sdk::Expected<StoredOptions> NewInputSourceFromConfig(cli::Context& context);

// Applies the stored values to `options` in order; the first error stops it.
//  - on/off, text and integer options not given on this run take the value
//    stored under their name or an alias (the last name found wins) as if
//    given on the command line; a value of another JSON kind, or a number
//    outside the option's range, is an error naming the option;
//  - list options (the metadata) get the stored strings put in front of
//    their values, under each name holding a non-empty array of strings,
//    without becoming given; each string is split at commas into trimmed
//    pieces, as the same text on the command line is; anything else stored
//    for them is ignored;
//  - a stored value for an option of the program's own kind (callback) is
//    an error.
sdk::Status ApplyStoredOptions(cli::Context& context, const std::vector<cli::Option>& options,
                               const StoredOptions& stored);

// The hook: NewInputSourceFromConfig applied to the command's options. Its
// error (ordinary) ends the run before any contact with the server.
std::optional<cli::Failure> ApplyDefaultOptions(cli::Context& context);

}  // namespace kv::tasks
