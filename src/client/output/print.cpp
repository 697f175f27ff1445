#include "src/client/output/print.h"

#include <ostream>

#include "sdk/core/json_writer.h"
#include "src/client/output/colors.h"

namespace kv::client {

sdk::Status Print(Console& console, const cli::EnvLookup& env, bool json, const Formatter& formatter) {
  if (json) {
    auto encoded = formatter.JSON();
    if (!encoded) return encoded.error();
    // Indented piece by piece as it is written, never held whole: at depth d
    // each line carries d indents. Writing stops once the stream has failed.
    sdk::IndentJSON(*encoded, formatter.JSONIndent(), [&](std::string_view piece) {
      return static_cast<bool>(console.Out() << piece);
    });
    console.Out() << '\n' << std::flush;
    return std::nullopt;
  }
  formatter.WriteText(console.Out(), ColorsEnabled(console.OutIsTerminal(), env));
  console.Out() << std::flush;
  return std::nullopt;
}

// The text form is written piece by piece as the formatter makes it, each
// piece followed by its line break.
void LinesFormatter::WriteText(std::ostream& out, bool colors) const {
  StringLines([&](std::string& lines) {
    if (!colors) StripColorsInPlace(lines);
    out << lines << '\n';
  });
}

}  // namespace kv::client
