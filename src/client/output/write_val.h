// The labelled line of the text forms:
//        Status: finished
#pragma once

#include <ostream>
#include <string_view>

#include "src/client/formatter/value.h"
#include "src/client/output/colors.h"

namespace kv::client {

// Writes the label in blue, right-aligned to 12 columns (a longer label is
// neither padded nor cut), ": ", the value's plain text coloured with
// `codes` (plain when there are none) and a line break. Values that need a
// transformer are passed as its text. The line is written piece by piece as
// it is made, a text value straight from where it is held and a server's
// text (ShownRef) as its shown text is made: a long value is not copied into
// the line. Without `colors` the line is written without its
// SGR sequences, the value's own among them.
void WriteVal(std::ostream& out, std::string_view label, const formatter::Value& value, const ColorCodes& codes = {},
              bool colors = true);

}  // namespace kv::client
