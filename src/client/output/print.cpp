#include "src/client/output/print.h"

#include <ostream>

#include "sdk/core/json_writer.h"
#include "src/client/output/colors.h"

namespace kv::client {

sdk::Status Print(Console& console, const cli::EnvLookup& env, bool json, const Formatter& formatter) {
  std::string text;
  if (json) {
    auto encoded = formatter.JSON();
    if (!encoded) return encoded.error();
    text = std::move(*encoded);
  } else {
    text = formatter.String();
    if (!ColorsEnabled(console.OutIsTerminal(), env)) StripColorsInPlace(text);
  }
  // The line break written after the text, not appended to it: appending
  // could copy a long text once more.
  console.Out() << text << '\n' << std::flush;
  return std::nullopt;
}

std::string IndentForOutput(std::string_view compact_json) { return sdk::IndentJSON(compact_json, " "); }

}  // namespace kv::client
