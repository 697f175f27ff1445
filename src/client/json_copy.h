// Copies JSON values token by token, so that a value can be kept as a text
// and written again exactly: members in their order, number texts unchanged.
#pragma once

#include "sdk/core/json_reader.h"
#include "sdk/core/json_writer.h"

namespace kv::client {

// Reads the next value of `in` and writes it to `out`. A syntax error is left
// in `in` (see its Finish()).
void CopyJsonValue(sdk::JsonReader& in, sdk::JsonWriter& out);

}  // namespace kv::client
