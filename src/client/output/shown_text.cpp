#include "src/client/output/shown_text.h"

#include "sdk/core/text_classes.h"
#include "src/client/output/colors.h"

namespace kv::client {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsReplaced(sdk::ShownAs as) { return as == sdk::ShownAs::kControl || as == sdk::ShownAs::kBroken; }

// Whether a terminal is given the columns of what is shown.
enum class Columns { kSkip, kCount };

// Hands the shown form of `text` to `part` in order, in parts: the runs of
// text kept as they are and the substitute of each character or byte that
// is replaced or escaped, with the columns each takes when counted (0 when
// skipped). Printable ASCII followed by ASCII, the usual case, is passed
// without decoding; everything else goes piece by piece (sdk::ShownPieceAt),
// so the walk reads the text once and holds no more than one escape.
template <class Part>
void WalkShown(std::string_view text, Columns count, const Part& part) {
  size_t kept = 0;     // where the run kept as it is starts
  size_t at = 0;       // where it ends
  size_t columns = 0;  // the run's columns
  const auto end_run = [&] {
    if (at > kept) part(text.substr(kept, at - kept), columns);
    columns = 0;
  };
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7f && (at + 1 == text.size() || static_cast<unsigned char>(text[at + 1]) < 0x80)) {
      ++at;
      ++columns;
      continue;
    }
    const sdk::ShownPiece piece = sdk::ShownPieceAt(text.substr(at));
    if (piece.as == sdk::ShownAs::kAsIs) {
      if (count == Columns::kCount) columns += VisibleWidth(text.substr(at, piece.length));
      at += piece.length;
      continue;
    }
    end_run();
    if (IsReplaced(piece.as)) {
      part(kReplacement, count == Columns::kCount ? VisibleWidth(kReplacement) : 0);
    } else {
      std::string escape;
      sdk::AppendCodePointEscape(escape, piece.code);
      part(escape, escape.size());
    }
    at += piece.length;
    kept = at;
  }
  end_run();
}

}  // namespace

std::string ShownText(std::string_view text) {
  // Measured first, so that a text that grows (each broken byte takes three)
  // is made in one allocation of its own size.
  size_t bytes = 0;
  WalkShown(text, Columns::kSkip, [&bytes](std::string_view part, size_t) { bytes += part.size(); });
  std::string shown;
  shown.reserve(bytes);
  AppendShownText(shown, text);
  return shown;
}

ShownSize MeasureShownText(std::string_view text) {
  ShownSize size;
  WalkShown(text, Columns::kCount, [&size](std::string_view part, size_t columns) {
    size.bytes += part.size();
    size.columns += columns;
  });
  return size;
}

void AppendShownText(std::string& out, std::string_view text) {
  WalkShown(text, Columns::kSkip, [&out](std::string_view part, size_t) { out += part; });
}

void EachShownPiece(std::string_view text, const std::function<void(std::string_view piece)>& piece) {
  WalkShown(text, Columns::kSkip, [&piece](std::string_view part, size_t) { piece(part); });
}

void WriteShownText(std::ostream& out, std::string_view text) {
  WalkShown(text, Columns::kSkip, [&out](std::string_view part, size_t) {
    out.write(part.data(), static_cast<std::streamsize>(part.size()));
  });
}

size_t ShownWidthUpTo(std::string_view text, size_t limit) {
  size_t width = 0;
  size_t at = 0;
  while (at < text.size() && width <= limit) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7f && (at + 1 == text.size() || static_cast<unsigned char>(text[at + 1]) < 0x80)) {
      ++at;
      ++width;
      continue;
    }
    const sdk::ShownPiece piece = sdk::ShownPieceAt(text.substr(at));
    if (piece.as == sdk::ShownAs::kAsIs) {
      width += VisibleWidth(text.substr(at, piece.length));
    } else if (IsReplaced(piece.as)) {
      width += VisibleWidth(kReplacement);
    } else {
      std::string escape;
      sdk::AppendCodePointEscape(escape, piece.code);
      width += escape.size();
    }
    at += piece.length;
  }
  return width;
}

std::string ShownTail(std::string_view text, size_t width) {
  // The longest piece: a flag's black flag, five tags and the cancel tag,
  // and a variation selector, 4 bytes each.
  constexpr size_t kLongestPiece = 32;
  for (size_t stretch = 4 * width + 64;; stretch *= 2) {
    if (stretch >= text.size()) return TailToWidth(ShownText(text), width);
    // A reading of the pieces from `from` agrees with the reading from the
    // start once it is past the piece that holds `from`: from a character's
    // start (or a byte no character can hold: one after three continuation
    // bytes), the characters inside that piece (variation selectors, tags)
    // are read as pieces of their own up to its end. So the pieces from
    // kLongestPiece bytes on are the text's own pieces.
    size_t from = text.size() - stretch;
    for (int i = 0; i < 3 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80; ++i) ++from;
    size_t at = from;
    while (at < from + kLongestPiece) at += sdk::ShownPieceAt(text.substr(at)).length;
    const std::string shown = ShownText(text.substr(at));
    std::string tail = TailToWidth(shown, width);
    // The clusters of `shown` from its first anchor on are those of the
    // whole shown text: a cut past one is the cut of the whole.
    const size_t cut = shown.size() - tail.size();
    if (cut > 0 && FirstClusterAnchor(shown) < cut) return tail;
  }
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
