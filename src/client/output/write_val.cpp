#include "src/client/output/write_val.h"

#include <string>
#include <variant>

#include "src/client/output/shown_text.h"

namespace kv::client {

void WriteVal(std::ostream& out, std::string_view label, const formatter::Value& value, const ColorCodes& codes,
              bool colors) {
  constexpr size_t kLabelWidth = 12;
  for (size_t blank = VisibleWidth(label); blank < kLabelWidth; ++blank) out << ' ';
  if (colors) {
    out << Colored(label, {kBlue});
  } else {
    WriteWithoutColors(out, label);
  }
  out << ": ";
  // A server's text is written as shown text as it is made (it holds no SGR
  // sequence); a text from the value itself; any other kind from its text.
  if (const auto* shown = std::get_if<formatter::ShownRef>(&value.data())) {
    const bool colored = colors && !codes.empty() && !shown->text.empty();
    if (colored) out << ColorStart(codes);
    WriteShownText(out, shown->text);
    if (colored) out << kColorReset;
    out << '\n';
    return;
  }
  std::string made;
  const auto* held = std::get_if<std::string>(&value.data());
  if (held == nullptr) made = formatter::PlainText(value);
  const std::string_view text = held != nullptr ? std::string_view(*held) : std::string_view(made);
  if (!colors) {
    WriteWithoutColors(out, text);
  } else if (codes.empty() || text.empty()) {
    out << text;
  } else {
    out << ColorStart(codes) << text << kColorReset;
  }
  out << '\n';
}

}  // namespace kv::client
