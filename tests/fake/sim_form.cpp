/*
 * Decodes percent-escaped path segments and form bodies through one shared Unescape. A form is
 * split at "&" and "=" first and decoded after, so an escaped "%26" stays inside its value.
 */
#include "tests/fake/sim_form.h"

#include "sdk/core/ascii.h"

namespace kvtest {
namespace {

std::optional<std::string> Unescape(std::string_view text, bool plus_is_blank = true) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (plus_is_blank && text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%') {
      // Both digits must be there: "%4" at the end is broken, while "%41" gives 4 * 16 + 1 = 65,
      // "A".
      if (i + 2 >= text.size()) return std::nullopt;
      int high = sdk::HexDigitValue(text[i + 1]);
      int low = sdk::HexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> DecodePathSegment(std::string_view segment) { return Unescape(segment, false); }

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
  std::map<std::string, std::string> form;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    // Only the first "=" splits: "a=b=c" gives "a" the value "b=c", and a bare "a" an empty one.
    size_t equals = pair.find('=');
    auto name = Unescape(pair.substr(0, equals));
    auto value = Unescape(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    // Names are compared once decoded, so "a=1&%61=2" is a repeat.
    if (!form.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
  }
  return form;
}

}  // namespace kvtest
