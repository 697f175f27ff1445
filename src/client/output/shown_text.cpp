#include "src/client/output/shown_text.h"

#include "sdk/core/text_classes.h"

namespace kv::client {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsReplaced(sdk::ShownAs as) { return as == sdk::ShownAs::kControl || as == sdk::ShownAs::kBroken; }

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const sdk::ShownPiece piece = sdk::ShownPieceAt(text);
    if (IsReplaced(piece.as)) {
      shown += kReplacement;
    } else if (piece.as == sdk::ShownAs::kEscaped) {
      sdk::AppendCodePointEscape(shown, piece.code);
    } else {
      shown += text.substr(0, piece.length);
    }
    text.remove_prefix(piece.length);
  }
  return shown;
}

bool HasControlCharacters(std::string_view text) {
  while (!text.empty()) {
    const sdk::ShownPiece piece = sdk::ShownPieceAt(text);
    if (IsReplaced(piece.as)) return true;
    text.remove_prefix(piece.length);
  }
  return false;
}

}  // namespace kv::client
