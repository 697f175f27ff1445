/*
 * Decodes UTF-8 one character at a time, then gives widths and cluster starts from the decoded
 * code points.
 */
#include "src/client/output/text_columns.h"

#include <utf8proc.h>

#include "sdk/core/text_classes.h"

namespace kv::client {

TextCharacter CharacterAt(std::string_view text, size_t at) {
  const sdk::Utf8Char c = sdk::DecodeUtf8(text.substr(at));
  // A length of 1 lets a caller advancing by it get past a broken byte.
  if (c.length == 0) return {U'\uFFFD', 1};
  return {c.code, c.length};
}

size_t CharacterColumns(char32_t code) {
  const auto point = static_cast<utf8proc_int32_t>(code);
  // Caught first, as utf8proc gives control characters no width.
  if (utf8proc_category(point) == UTF8PROC_CATEGORY_CC) return 1;
  return static_cast<size_t>(utf8proc_charwidth(point));
}

bool IsClusterAnchor(char32_t code) {
  switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(code))->boundclass) {
    case UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR:
    case UTF8PROC_BOUNDCLASS_EXTEND:
    case UTF8PROC_BOUNDCLASS_ZWJ:
      return false;
    default:
      return true;
  }
}

bool ClusterBoundaries::Starts(char32_t code) {
  const auto point = static_cast<utf8proc_int32_t>(code);
  // The state carries the pairing of regional indicators: of four in a row, the first and third
  // start clusters.
  const bool starts = !last_ || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(*last_), point, &state_);
  last_ = code;
  return starts;
}

}  // namespace kv::client
