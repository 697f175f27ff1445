#include "src/client/output/write_val.h"

#include <string>
#include <variant>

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
  // A text is written from the value itself; any other kind from its text.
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
