#include "src/client/output/colors.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "src/client/output/smart_terminal.h"
#include "src/client/output/text_columns.h"

namespace kv::client {
namespace {

constexpr char kEscape = '\x1b';

// Drops SGR sequences from a stream of characters fed one at a time. The
// start of a possible sequence is held back until it is known whether it is
// one.
class SgrFilter {
 public:
  // Appends what `c` lets through to out.
  void Feed(char c, std::string& out) {
    switch (state_) {
      case State::kText:
        break;
      case State::kEscape:
        if (c == '[') {
          pending_ += c;
          state_ = State::kParameters;
          return;
        }
        Release(out);
        break;
      case State::kParameters:
        if ((c >= '0' && c <= '9') || c == ';') {
          pending_ += c;
          return;
        }
        if (c == 'm') {
          pending_.clear();
          state_ = State::kText;
          return;
        }
        Release(out);
        break;
    }
    if (c == kEscape) {
      pending_ = c;
      state_ = State::kEscape;
    } else {
      out += c;
    }
  }

  // Gives up on an unfinished sequence: it is text after all.
  void Release(std::string& out) {
    out += pending_;
    pending_.clear();
    state_ = State::kText;
  }

  // The unfinished sequence held back, if any.
  std::string_view Pending() const { return pending_; }

 private:
  enum class State { kText, kEscape, kParameters };
  State state_ = State::kText;
  std::string pending_;
};

// The length of the SGR sequence at `at`, 0 when none starts there.
size_t SgrLengthAt(std::string_view text, size_t at) {
  if (text[at] != kEscape || at + 1 >= text.size() || text[at + 1] != '[') return 0;
  size_t end = at + 2;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';')) ++end;
  return end < text.size() && text[end] == 'm' ? end + 1 - at : 0;
}

// A text in the pieces a cut may fall between: SGR sequences, which take no
// room, and grapheme clusters with their columns. An SGR sequence inside a
// cluster (between a character and its combining mark) stays in the
// cluster, which then holds a colour. SGR sequences that follow one another
// make one piece.
struct Piece {
  size_t begin = 0;
  size_t end = 0;
  size_t columns = 0;
  bool color = false;
  bool holds_color = false;
};

// Hands `visit` the pieces of the text from byte `at` on, in order, until it
// returns false. A piece is handed on once the character after it is read,
// so the text is read only as far as the pieces asked for (and one
// character), in constant room. The first piece starts a cluster only when
// `at` is 0 or a cluster starts there.
template <class Visit>
void ForEachPiece(std::string_view text, size_t at, Visit visit) {
  ClusterBoundaries boundaries;
  std::optional<Piece> cluster;  // the last cluster: the next characters may join it
  // The SGR sequences after it, when `has_colors` (a plain pair, which the
  // optimiser follows where an optional of it makes it warn).
  Piece colors;
  bool has_colors = false;
  while (at < text.size()) {
    if (const size_t sgr = SgrLengthAt(text, at)) {
      if (!has_colors) colors = Piece{.begin = at, .color = true};
      has_colors = true;
      colors.end = at + sgr;
      at += sgr;
      continue;
    }
    const TextCharacter character = CharacterAt(text, at);
    const size_t columns = CharacterColumns(character.code);
    const size_t begin = at;
    at += character.length;
    if (boundaries.Starts(character.code)) {
      if (cluster && !visit(*cluster)) return;
      if (has_colors && !visit(colors)) return;
      cluster = Piece{.begin = begin, .end = at, .columns = columns};
      has_colors = false;
      continue;
    }
    // The character joins the last cluster, with the SGR sequences between
    // (the first character always starts one).
    cluster->end = at;
    cluster->columns += columns;
    cluster->holds_color = cluster->holds_color || has_colors;
    has_colors = false;
  }
  if (cluster && !visit(*cluster)) return;
  if (has_colors) visit(colors);
}

// Whether a reading of the text's pieces may start at byte `at` and find,
// after the first piece, the clusters a reading from the start finds: a
// character starts there, no SGR sequence runs through it, and the clusters
// after it do not depend on what precedes it.
bool IsAnchorAt(std::string_view text, size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // A continuation byte may belong to the character before it; the bytes of
  // an SGR sequence may belong to one that started before.
  if ((byte & 0xC0) == 0x80 || byte == kEscape || byte == '[' || byte == ';' || byte == 'm' ||
      std::isdigit(byte)) {
    return false;
  }
  return IsClusterAnchor(CharacterAt(text, at).code);
}

// The last anchor at or before `at`, or 0.
size_t AnchorAtOrBefore(std::string_view text, size_t at) {
  while (at > 0 && !IsAnchorAt(text, at)) --at;
  return at;
}

// Where the end of the text in at most `width` columns begins: the first
// piece from which on the clusters take at most `width` columns. The text is
// read from its end, in stretches that double until one holds the answer.
size_t TailStart(std::string_view text, size_t width) {
  size_t stretch = 4 * width + 64;
  for (;;) {
    const size_t from = AnchorAtOrBefore(text, text.size() > stretch ? text.size() - stretch : 0);
    stretch = 2 * (text.size() - from);
    // The first piece read from an anchor past the start may belong to a
    // cluster that began before it: it is left out.
    const bool whole = from == 0;
    size_t columns = 0;
    bool first = true;
    ForEachPiece(text, from, [&](const Piece& piece) {
      if (whole || !first) columns += piece.columns;
      first = false;
      return true;
    });
    if (columns <= width && !whole) continue;
    // The first piece whose columns, with those after it, fit.
    size_t start = text.size();
    first = true;
    ForEachPiece(text, from, [&](const Piece& piece) {
      if (!whole && first) {
        first = false;
        return true;
      }
      if (columns <= width) {
        start = piece.begin;
        return false;
      }
      columns -= piece.columns;
      return true;
    });
    return start;
  }
}

}  // namespace

std::string ColorStart(const ColorCodes& codes) {
  std::string out = "\x1b[";
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) out += ';';
    out += std::to_string(codes[i]);
  }
  out += 'm';
  return out;
}

std::string Colored(std::string_view text, const ColorCodes& codes) {
  if (text.empty() || codes.empty()) return std::string(text);
  std::string out = ColorStart(codes);
  out += text;
  out += kColorReset;
  return out;
}

std::string StripColors(std::string_view text) {
  std::string out(text);
  StripColorsInPlace(out);
  return out;
}

void StripColorsInPlace(std::string& text) {
  size_t kept = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (const size_t sgr = SgrLengthAt(text, at)) {
      at += sgr;
    } else {
      text[kept++] = text[at++];
    }
  }
  text.resize(kept);
}

size_t VisibleWidth(std::string_view text) { return VisibleWidthUpTo(text, SIZE_MAX); }

void WriteWithoutColors(std::ostream& out, std::string_view text) {
  size_t run = 0;  // where the text not yet written starts
  size_t at = 0;
  while (at < text.size()) {
    if (const size_t sgr = SgrLengthAt(text, at)) {
      out.write(text.data() + run, static_cast<std::streamsize>(at - run));
      at += sgr;
      run = at;
    } else {
      ++at;
    }
  }
  out.write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
}

// The columns of every character but SGR sequences, as the pieces count
// them, without holding the pieces: a text of any length is measured in
// constant room.
size_t VisibleWidthUpTo(std::string_view text, size_t limit) {
  size_t width = 0;
  size_t at = 0;
  while (at < text.size() && width <= limit) {
    if (const size_t sgr = SgrLengthAt(text, at)) {
      at += sgr;
      continue;
    }
    const TextCharacter character = CharacterAt(text, at);
    width += CharacterColumns(character.code);
    at += character.length;
  }
  return width;
}

size_t WrappedRows(std::string_view text, size_t width) {
  if (width == 0) return 1;
  size_t rows = 1;
  size_t used = 0;  // columns taken on the last row
  ForEachPiece(text, 0, [&](const Piece& piece) {
    if (used > 0 && used + piece.columns > width) {
      ++rows;
      used = 0;
    }
    used += piece.columns;
    return true;
  });
  return rows;
}

std::string CutToWidth(std::string_view text, size_t width) {
  // The pieces are kept up to the first cluster that does not fit; a text
  // without one is left as it is.
  std::optional<size_t> cut;
  size_t shown = 0;
  bool colored = false;
  ForEachPiece(text, 0, [&](const Piece& piece) {
    if (!piece.color && shown + piece.columns > width) {
      cut = piece.begin;
      return false;
    }
    shown += piece.columns;
    colored = colored || piece.color || piece.holds_color;
    return true;
  });
  if (!cut) return std::string(text);
  std::string kept(text.substr(0, *cut));
  if (colored) kept += "\x1b[0m";
  return kept;
}

std::string TailToWidth(std::string_view text, size_t width) {
  const size_t start = TailStart(text, width);
  std::string tail;
  // The colours of the part left out, read only where it holds an escape.
  if (text.substr(0, start).find(kEscape) != std::string_view::npos) {
    ForEachPiece(text, 0, [&](const Piece& piece) {
      if (piece.begin >= start) return false;
      if (piece.color) tail += text.substr(piece.begin, piece.end - piece.begin);
      return true;
    });
  }
  tail += text.substr(start);
  return tail;
}

size_t FirstClusterAnchor(std::string_view text) {
  for (size_t at = 1; at < text.size(); ++at) {
    if (IsAnchorAt(text, at)) return at;
  }
  return text.size();
}

bool ColorsEnabled(bool is_terminal, const cli::EnvLookup& env) {
  if (!SmartTerminal(is_terminal, env)) return false;
  if (!env) return true;
  std::optional<std::string> no_color = env("NO_COLOR");
  return !no_color.has_value() || no_color->empty();
}

// Unbuffered: each character goes through the filter and on to the target's
// buffer at once. What a buffer throws (memory that ran out, here or in the
// target's buffer) goes on to the writer, as it came: a stream would take
// it for a failed write (see stream_write.h).
class ColorStrippingStream::Buffer : public std::streambuf {
 public:
  explicit Buffer(std::ostream& target) : target_(target) {}
  // The sequence still held back is written as it stands, without a copy.
  ~Buffer() override {
    try {
      Write(filter_.Pending());
    } catch (...) {
      // A target's buffer that throws on the way out: the rest is lost with
      // the stream that failed.
    }
  }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    std::string out;
    filter_.Feed(traits_type::to_char_type(ch), out);
    return Write(out) ? ch : traits_type::eof();
  }

  // A long write goes through in bounded stretches: it is not copied whole.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    constexpr std::streamsize kStretch = 64 << 10;
    std::string out;
    out.reserve(static_cast<size_t>(std::min(n, kStretch)) + 16);
    for (std::streamsize done = 0; done < n; done += kStretch) {
      out.clear();
      for (std::streamsize i = done; i < std::min(n, done + kStretch); ++i) filter_.Feed(s[i], out);
      if (!Write(out)) return 0;
    }
    return n;
  }

  // A sequence cut by the flush stays held back: it is most likely finished
  // by the next write.
  int sync() override {
    target_.flush();
    return target_.good() ? 0 : -1;
  }

 private:
  // The target's buffer is written without its stream between, which would
  // turn what the buffer throws into a failed write.
  bool Write(std::string_view text) {
    if (text.empty() || !target_.good()) return target_.good();
    const auto size = static_cast<std::streamsize>(text.size());
    if (target_.rdbuf() == nullptr || target_.rdbuf()->sputn(text.data(), size) != size) {
      target_.setstate(std::ios::badbit);
    }
    return target_.good();
  }

  std::ostream& target_;
  SgrFilter filter_;
};

ColorStrippingStream::ColorStrippingStream(std::ostream& target)
    : std::ostream(nullptr), buffer_(std::make_unique<Buffer>(target)) {
  rdbuf(buffer_.get());
}

ColorStrippingStream::~ColorStrippingStream() {
  // Detach before the buffer goes, then let the buffer write what it holds.
  rdbuf(nullptr);
}

}  // namespace kv::client
