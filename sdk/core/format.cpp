/*
 * Fills printf-like formats from arguments already turned into text, and replaces substrings in
 * place.
 */
#include "sdk/core/format.h"

namespace sdk::internal {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // Goes on after the inserted text, so a `to` that contains `from` is not replaced again without
  // end.
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

std::string FormatWith(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
    } else if (next < args.size()) {
      out += args[next++];
    } else {
      out += "%!";
      out += verb;
      out += "(MISSING)";
    }
  }
  // Arguments beyond the last verb are dropped silently.
  return out;
}

}  // namespace sdk::internal
