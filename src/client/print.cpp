/*
 * Makes a result's chosen form whole as a string, then writes it and a line break without
 * flushing.
 */
#include "src/client/print.h"

#include <ostream>

namespace kv::client {

sdk::Status Print(Console& console, bool json, const Formatter& formatter) {
  if (!json) {
    console.Out() << formatter.String() << '\n';
    return std::nullopt;
  }
  auto text = formatter.JSON();
  if (!text) return text.error();
  console.Out() << *text << '\n';
  return std::nullopt;
}

}  // namespace kv::client
