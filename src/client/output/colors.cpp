#include "src/client/output/colors.h"

#include <cctype>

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

}  // namespace

std::string Colored(std::string_view text, const ColorCodes& codes) {
  if (text.empty() || codes.empty()) return std::string(text);
  std::string out = "\x1b[";
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) out += ';';
    out += std::to_string(codes[i]);
  }
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string StripColors(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  SgrFilter filter;
  for (char c : text) filter.Feed(c, out);
  filter.Release(out);
  return out;
}

size_t VisibleWidth(std::string_view text) {
  size_t width = 0;
  for (char c : StripColors(text)) {
    // Count every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string CutToWidth(std::string_view text, size_t width) {
  if (VisibleWidth(text) <= width) return std::string(text);
  std::string cut;
  size_t shown = 0;
  bool colored = false;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';')) ++end;
      if (end < text.size() && text[end] == 'm') {
        cut.append(text, i, end + 1 - i);
        colored = true;
        i = end + 1;
        continue;
      }
    }
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && shown == width) break;
    if (starts_character) ++shown;
    cut += text[i++];
  }
  if (colored) cut += "\x1b[0m";
  return cut;
}

bool ColorsEnabled(bool is_terminal, const cli::EnvLookup& env) {
  if (!is_terminal) return false;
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
