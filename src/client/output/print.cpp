#include "src/client/output/print.h"

#include <ostream>

#include "sdk/core/json_writer.h"
#include "src/client/output/colors.h"

namespace kv::client {

sdk::Status Print(Console& console, const cli::EnvLookup& env, bool json, const Formatter& formatter) {
  if (json) {
    auto encoded = formatter.JSON();
    if (!encoded) return encoded.error();
    // The line break written after the text, not appended to it: appending
    // could copy a long text once more.
    console.Out() << *encoded << '\n' << std::flush;
    return std::nullopt;
  }
  formatter.WriteText(console.Out(), ColorsEnabled(console.OutIsTerminal(), env));
  console.Out() << std::flush;
  return std::nullopt;
}

// The text form is written piece by piece as the formatter makes it, each
// piece followed by its line break.
void Formatter::WriteText(std::ostream& out, bool colors) const {
  StringLines([&](std::string& lines) {
    if (!colors) StripColorsInPlace(lines);
    out << lines << '\n';
  });
}

std::string IndentForOutput(std::string_view compact_json) { return sdk::IndentJSON(compact_json, " "); }

}  // namespace kv::client
