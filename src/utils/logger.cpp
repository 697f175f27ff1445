#include "src/utils/logger.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "sdk/core/excerpt.h"
#include "sdk/core/text_classes.h"
#include "sdk/core/url.h"

namespace kv {
namespace {

bool IsPlainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

bool NeedsQuotes(std::string_view value) {
  for (char c : value) {
    if (!IsPlainChar(c)) return true;
  }
  return false;
}

// Whether a character shown as it is on a terminal is still escaped in a
// log value: spaces other than the ASCII blank, private use and all the
// non-characters, which would make a value look different from what it
// holds.
bool IsAmbiguousInLog(char32_t code) {
  return sdk::IsSpaceOtherThanBlank(code) || sdk::IsPrivateUseOrNoncharacter(code);
}

void AppendByteEscape(std::string& out, unsigned char byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", byte);
  out += buf;
}

// A control character: its C escape where it has one, \x.. for the other C0
// controls and DEL, \u00.. for the C1 controls.
void AppendControlEscape(std::string& out, char32_t code) {
  switch (code) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      if (code < 0x80) {
        AppendByteEscape(out, static_cast<unsigned char>(code));
      } else {
        sdk::AppendCodePointEscape(out, code);
      }
  }
}

// The quoted form of a value, appended to `out`: the characters a terminal
// is given escaped (sdk::ShownPieceAt) are escaped here too, control
// characters as \n, \t, \x1b ... so that the line still reads as one
// entry. It asks for no memory beyond what `out` grows by.
void AppendQuoted(std::string& out, std::string_view value) {
  out += '"';
  while (!value.empty()) {
    const sdk::ShownPiece piece = sdk::ShownPieceAt(value);
    size_t taken = piece.length;
    switch (piece.as) {
      case sdk::ShownAs::kBroken:
        AppendByteEscape(out, static_cast<unsigned char>(piece.code));
        break;
      case sdk::ShownAs::kControl:
        AppendControlEscape(out, piece.code);
        break;
      case sdk::ShownAs::kEscaped:
        sdk::AppendCodePointEscape(out, piece.code);
        break;
      case sdk::ShownAs::kAsIs:
        // A character written as an escape is taken alone: a variation
        // selector after it follows nothing shown as it is, and is escaped.
        if (piece.code == '"' || piece.code == '\\') {
          out += '\\';
          out += static_cast<char>(piece.code);
          taken = 1;
        } else if (IsAmbiguousInLog(piece.code)) {
          sdk::AppendCodePointEscape(out, piece.code);
          taken = sdk::ValidUtf8Length(value);
        } else {
          out.append(value.substr(0, piece.length));
        }
        break;
    }
    value.remove_prefix(taken);
  }
  out += '"';
}

// A message as a terminal is given a server's text (sdk::ShownPieceAt, the
// classes the screen and the log values follow): control characters and
// broken UTF-8 as U+FFFD, the invisible characters and the line and
// paragraph separators escaped, all else as it is.
std::string ShownLine(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  while (!text.empty()) {
    const sdk::ShownPiece piece = sdk::ShownPieceAt(text);
    switch (piece.as) {
      case sdk::ShownAs::kBroken:
      case sdk::ShownAs::kControl:
        out += "\xEF\xBF\xBD";
        break;
      case sdk::ShownAs::kEscaped:
        sdk::AppendCodePointEscape(out, piece.code);
        break;
      case sdk::ShownAs::kAsIs:
        out.append(text.substr(0, piece.length));
        break;
    }
    text.remove_prefix(piece.length);
  }
  return out;
}

constexpr std::string_view kEllipsis = "...";

// "... (<n> more bytes)", as sdk::Excerpt ends a text it cuts.
std::string MoreBytes(size_t n) { return std::string(kEllipsis) + " (" + std::to_string(n) + " more bytes)"; }

// `at`, or where the character that holds the byte at `at` starts (at most
// three continuation bytes back), so that a cut never splits a character.
size_t CharacterStart(std::string_view text, size_t at) {
  for (int i = 0; i < 3 && at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++i) {
    --at;
  }
  return at;
}

// The " (<n> more bytes)" that follows an excerpt's "..." at `at` of `text`:
// its length (0 when there is none there) and n.
struct ExcerptTail {
  size_t length = 0;
  size_t more = 0;
};

ExcerptTail ExcerptTailAt(std::string_view text, size_t at) {
  if (at < kEllipsis.size() || text.substr(at - kEllipsis.size(), kEllipsis.size()) != kEllipsis) return {};
  std::string_view rest = text.substr(at);
  if (!rest.starts_with(" (")) return {};
  size_t digits = 2;
  size_t more = 0;
  while (digits < rest.size() && digits < 22 && rest[digits] >= '0' && rest[digits] <= '9') {
    more = more * 10 + static_cast<size_t>(rest[digits] - '0');
    ++digits;
  }
  constexpr std::string_view kEnd = " more bytes)";
  if (digits == 2 || digits == 22 || rest.substr(digits, kEnd.size()) != kEnd) return {};
  return {digits + kEnd.size(), more};
}

// A word of a message as sdk::RedactedText masks it, read once: its first
// `keep` bytes masked (enough to cut an excerpt from), its whole masked size
// and whether the masked word ends with an excerpt's "...". Nothing more of
// it is made.
struct MaskedWord {
  std::string head;
  size_t size = 0;
  bool ends_with_ellipsis = false;
};

MaskedWord MaskWord(std::string_view word, size_t keep) {
  MaskedWord masked;
  std::string last;  // the masked word's last bytes, up to an ellipsis's length
  sdk::EachRedactedPiece(word, [&](std::string_view piece) {
    if (masked.head.size() < keep) masked.head.append(piece.substr(0, keep - masked.head.size()));
    masked.size += piece.size();
    if (piece.size() >= kEllipsis.size()) {
      last = piece.substr(piece.size() - kEllipsis.size());
    } else {
      last.append(piece);
      if (last.size() > kEllipsis.size()) last.erase(0, last.size() - kEllipsis.size());
    }
  });
  masked.ends_with_ellipsis = last == kEllipsis;
  return masked;
}

// How many bytes sdk::RedactedText makes of `text`, counted without making
// them.
size_t MaskedSize(std::string_view text) {
  size_t size = 0;
  sdk::EachRedactedPiece(text, [&size](std::string_view piece) { size += piece.size(); });
  return size;
}

}  // namespace

std::string MessageText(std::string_view text) {
  std::string out;
  size_t at = 0;  // how much of `text` is written
  while (at < text.size()) {
    // Each word is masked by itself (an address never runs over a blank),
    // then cut: no whole masked copy of the text is made.
    const size_t blank = text.find_first_of(sdk::kBlankBytes, at);
    const size_t word_end = blank == at ? at + 1 : std::min(blank, text.size());
    size_t end = word_end;  // and of an excerpt's tail after it
    const MaskedWord word = MaskWord(text.substr(at, word_end - at), sdk::kExcerptBytes + 1);
    std::string piece;
    bool whole = false;
    if (word.size <= sdk::kExcerptBytes) {
      piece = word.head;
      whole = true;
    } else if (const ExcerptTail tail = word.ends_with_ellipsis ? ExcerptTailAt(text, end) : ExcerptTail{};
               tail.length > 0) {
      // The head of an excerpt made before (a quoted value cut where it
      // was quoted): cut once more, it stays one excerpt of the value,
      // counting every byte left out.
      const size_t head = word.size - kEllipsis.size();
      const size_t cut = CharacterStart(word.head, std::min(head, sdk::kExcerptBytes));
      piece = word.head.substr(0, cut) + MoreBytes(head - cut + tail.more);
      end += tail.length;
    } else {
      const size_t cut = CharacterStart(word.head, sdk::kExcerptBytes);
      piece = word.head.substr(0, cut) + MoreBytes(word.size - cut);
    }
    if (out.size() + piece.size() > kMessageBytes) {
      // The whole is too long: the part of this word that fits, when it is
      // kept as it is, then how much of the masked text is left out.
      size_t left = word.size + MaskedSize(text.substr(word_end));
      if (whole) {
        const size_t room = CharacterStart(piece, kMessageBytes - out.size());
        out.append(piece, 0, room);
        left -= room;
      }
      out += MoreBytes(left);
      return out;
    }
    out += piece;
    at = end;
  }
  return out;
}

std::string ScreenMessage(std::string_view text) { return ShownLine(MessageText(text)); }

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "debug";
    case LogLevel::kInfo:
      return "info";
    case LogLevel::kWarning:
      return "warning";
    case LogLevel::kFatal:
      return "fatal";
  }
  return "unknown";
}

std::string LogValue(std::string_view value) {
  if (!NeedsQuotes(value)) return std::string(value);
  std::string out;
  AppendQuoted(out, value);
  return out;
}

void AppendShortLogValue(std::string& out, std::string& scratch, std::string_view value) {
  // Each masked word of so short a value stays under sdk::kExcerptBytes
  // (each mask stands for at least as many bytes of the address before it,
  // so a word at most doubles, and the one password of its user
  // information adds five bytes) and the whole under kMessageBytes, so
  // MessageText cuts nothing: it is the masked text.
  scratch.clear();
  sdk::EachRedactedPiece(value, [&scratch](std::string_view piece) { scratch.append(piece); });
  if (NeedsQuotes(scratch)) {
    AppendQuoted(out, scratch);
  } else {
    out.append(scratch);
  }
}

std::string FormatLogLine(LogLevel level, std::string_view message, const LogFields& fields) {
  std::string line = "level=";
  line += LogLevelName(level);
  if (!message.empty()) {
    line += " msg=";
    line += LogValue(MessageText(message));
  }
  for (const auto& [key, value] : fields) {
    line += ' ';
    line += key;
    line += '=';
    line += LogValue(MessageText(value));
  }
  line += '\n';
  return line;
}

void Logger::Log(LogLevel level, std::string_view message, const LogFields& fields) {
  if (level < min_level_) return;
  Write(FormatLogLine(level, message, fields), level >= LogLevel::kWarning);
}

void Logger::Tell(std::string_view message) {
  if (message.empty()) return;
  Write(ScreenMessage(message) + '\n', true);
}

void Logger::WriteMadeLine(std::span<const std::string_view> pieces) {
  std::lock_guard lock(mutex_);
  std::ostream& err = console_.Err();
  err.clear();
  for (std::string_view piece : pieces) err.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  err.flush();
  if (!err) lost_ = true;
  err.clear();
}

bool Logger::LostMessage() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

void Logger::Write(const std::string& line, bool counts) {
  std::lock_guard lock(mutex_);
  // Each line is tried on its own: one lost line (a full pipe, a closed
  // stream) leaves the stream failed, and a later line that counts must
  // still find out whether it was lost too.
  std::ostream& err = console_.Err();
  err.clear();
  err << line << std::flush;
  if (!err && counts) lost_ = true;
  err.clear();
}

void Logger::Fatal(std::string_view message, const LogFields& fields) { Log(LogLevel::kFatal, message, fields); }

}  // namespace kv
