#include "src/client/output/print.h"

#include <ostream>

#include "sdk/core/json_writer.h"
#include "src/client/output/colors.h"

namespace kv::client {

sdk::Status Print(Console& console, const cli::EnvLookup& env, bool json, const Formatter& formatter) {
  if (json) {
    // Written piece by piece as it is made, never held whole. Writing stops
    // once the stream has failed.
    if (auto error = formatter.WriteJSON(
            [&](std::string_view piece) { return static_cast<bool>(console.Out() << piece); })) {
      return error;
    }
    console.Out() << '\n' << std::flush;
    return std::nullopt;
  }
  formatter.WriteText(console.Out(), ColorsEnabled(console.OutIsTerminal(), env));
  console.Out() << std::flush;
  return std::nullopt;
}

sdk::Expected<std::string> Formatter::JSON() const { return sdk::Unexpected(sdk::Error("json: no JSON form")); }

sdk::Status Formatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  auto encoded = JSON();
  if (!encoded) return encoded.error();
  // Indented piece by piece as it is written: at depth d each line carries d
  // indents.
  sdk::IndentJSON(*encoded, JSONIndent(), sink);
  return std::nullopt;
}

sdk::Status WriteCheckedJSON(std::string_view indent, const sdk::JsonTextSink& sink,
                             const std::function<void(sdk::JsonWriter& w)>& write) {
  sdk::JsonWriter check = sdk::JsonWriter::CheckOnly();
  write(check);
  if (!check.Ok()) return check.Error();
  sdk::JsonWriter w(sink, indent);
  write(w);
  w.Flush();
  return std::nullopt;
}

void TextFormatter::WriteText(std::ostream& out, bool colors) const {
  std::string text = String();
  if (!colors) StripColorsInPlace(text);
  out << text << '\n';
}

}  // namespace kv::client
