#include "src/client/output/write_val.h"

#include <string>

namespace kv::client {

void WriteVal(std::ostream& out, std::string_view label, const formatter::Value& value, const ColorCodes& codes) {
  constexpr size_t kLabelWidth = 12;
  std::string line;
  const size_t width = VisibleWidth(label);
  if (width < kLabelWidth) line.append(kLabelWidth - width, ' ');
  line += Colored(label, {kBlue});
  line += ": ";
  line += Colored(formatter::PlainText(value), codes);
  line += '\n';
  out << line;
}

}  // namespace kv::client
