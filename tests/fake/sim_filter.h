// The filter expressions of list queries, as the client writes them: an
// operator followed by its operands joined by "|".
//   "><a|b"     the field is one of the operands ("><" alone: none matches)
//   "!><a|b"    the field is none of the operands
//   "<>lo|hi"   the field lies between the two, bounds included
//   ">lo"       the field is at or after the operand
//   "<hi"       the field is at or before the operand
// A text without operator must equal the field.
#pragma once

#include <string_view>

namespace kvtest {

// Whether a text field passes the filter; the range operators are for times
// and pass no text.
bool PassesTextFilter(std::string_view filter, std::string_view value);

// Whether an RFC 3339 time passes the filter: the range operators compare
// instants (whatever the offsets they are written in), and a time or bound
// that is no RFC 3339 text never passes them; the other operators compare
// texts.
bool PassesTimeFilter(std::string_view filter, std::string_view time);

}  // namespace kvtest
