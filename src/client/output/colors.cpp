#include "src/client/output/colors.h"

#include <cctype>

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
// cluster, which then holds a colour.
struct Piece {
  size_t begin = 0;
  size_t end = 0;
  size_t columns = 0;
  bool color = false;
  bool holds_color = false;
};

std::vector<Piece> Pieces(std::string_view text) {
  std::vector<Piece> pieces;
  ClusterBoundaries boundaries;
  size_t cluster = 0;  // the last cluster's piece
  size_t at = 0;
  while (at < text.size()) {
    if (const size_t sgr = SgrLengthAt(text, at)) {
      pieces.push_back({.begin = at, .end = at + sgr, .color = true});
      at += sgr;
      continue;
    }
    const TextCharacter character = CharacterAt(text, at);
    const size_t columns = CharacterColumns(character.code);
    at += character.length;
    if (boundaries.Starts(character.code)) {
      pieces.push_back({.begin = at - character.length, .end = at, .columns = columns});
      cluster = pieces.size() - 1;
      continue;
    }
    // The character joins the last cluster, with the SGR sequences between.
    Piece& joined = pieces[cluster];
    joined.holds_color = joined.holds_color || pieces.size() > cluster + 1;
    pieces.resize(cluster + 1);
    joined.end = at;
    joined.columns += columns;
  }
  return pieces;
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
size_t VisibleWidth(std::string_view text) {
  size_t width = 0;
  size_t at = 0;
  while (at < text.size()) {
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
  size_t rows = 1;
  size_t used = 0;  // columns taken on the last row
  for (const Piece& piece : Pieces(text)) {
    if (width > 0 && used > 0 && used + piece.columns > width) {
      ++rows;
      used = 0;
    }
    used += piece.columns;
  }
  return rows;
}

std::string CutToWidth(std::string_view text, size_t width) {
  const std::vector<Piece> pieces = Pieces(text);
  size_t shown = 0;
  for (const Piece& piece : pieces) shown += piece.columns;
  if (shown <= width) return std::string(text);
  std::string cut;
  shown = 0;
  bool colored = false;
  for (const Piece& piece : pieces) {
    if (!piece.color && shown + piece.columns > width) break;
    shown += piece.columns;
    colored = colored || piece.color || piece.holds_color;
    cut += text.substr(piece.begin, piece.end - piece.begin);
  }
  if (colored) cut += "\x1b[0m";
  return cut;
}

std::string TailToWidth(std::string_view text, size_t width) {
  const std::vector<Piece> pieces = Pieces(text);
  // The first piece kept: clusters are taken from the end while they fit.
  size_t from = pieces.size();
  size_t shown = 0;
  while (from > 0 && (pieces[from - 1].color || shown + pieces[from - 1].columns <= width)) {
    shown += pieces[--from].columns;
  }
  std::string tail;
  for (size_t i = 0; i < from; ++i) {
    if (pieces[i].color) tail += text.substr(pieces[i].begin, pieces[i].end - pieces[i].begin);
  }
  if (from < pieces.size()) tail += text.substr(pieces[from].begin);
  return tail;
}

bool ColorsEnabled(bool is_terminal, const cli::EnvLookup& env) {
  if (!SmartTerminal(is_terminal, env)) return false;
  if (!env) return true;
  std::optional<std::string> no_color = env("NO_COLOR");
  return !no_color.has_value() || no_color->empty();
}

// Unbuffered: each character goes through the filter and on to the target's
// buffer at once.
class ColorStrippingStream::Buffer : public std::streambuf {
 public:
  explicit Buffer(std::ostream& target) : target_(target) {}
  ~Buffer() override {
    std::string rest;
    filter_.Release(rest);
    Write(rest);
  }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    std::string out;
    filter_.Feed(traits_type::to_char_type(ch), out);
    return Write(out) ? ch : traits_type::eof();
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (std::streamsize i = 0; i < n; ++i) filter_.Feed(s[i], out);
    return Write(out) ? n : 0;
  }

  // A sequence cut by the flush stays held back: it is most likely finished
  // by the next write.
  int sync() override {
    target_.flush();
    return target_.good() ? 0 : -1;
  }

 private:
  bool Write(const std::string& text) {
    if (!text.empty()) target_.write(text.data(), static_cast<std::streamsize>(text.size()));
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
