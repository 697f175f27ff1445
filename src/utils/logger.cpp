#include "src/utils/logger.h"

#include <cstdio>
#include <ostream>

#include "sdk/core/text_classes.h"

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
// characters as \n, \t, \x1b ... so that the line still reads as one entry.
// `spill(out)` is called whenever `out` has grown past kSpillBytes, and may
// take what it holds away.
constexpr size_t kSpillBytes = size_t{64} << 10;
template <class Spill>
void AppendQuoted(std::string& out, std::string_view value, const Spill& spill) {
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
    if (out.size() >= kSpillBytes) spill(out);
  }
  out += '"';
}

// Appends the value as it goes into a log line: as it is when it needs no
// quotes, else quoted.
template <class Spill>
void AppendLogValue(std::string& out, std::string_view value, const Spill& spill) {
  if (!NeedsQuotes(value)) {
    out += value;
  } else {
    AppendQuoted(out, value, spill);
  }
}

// Makes a log line into `out`, handing it to `spill` in pieces when it grows
// long; the rest stays in `out`.
template <class Spill>
void MakeLogLine(std::string& out, LogLevel level, std::string_view message, const LogFields& fields,
                 const Spill& spill) {
  out += "level=";
  out += LogLevelName(level);
  if (!message.empty()) {
    out += " msg=";
    AppendLogValue(out, message, spill);
  }
  for (const auto& [key, value] : fields) {
    out += ' ';
    out += key;
    out += '=';
    AppendLogValue(out, value, spill);
  }
  out += '\n';
}

}  // namespace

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
  std::string out;
  AppendLogValue(out, value, [](std::string&) {});
  return out;
}

std::string FormatLogLine(LogLevel level, std::string_view message, const LogFields& fields) {
  std::string line;
  MakeLogLine(line, level, message, fields, [](std::string&) {});
  return line;
}

// The line is written as it is made, in pieces of a bounded size, under the
// lock: a long value is not held whole as its escaped form, and no other
// line comes between the pieces.
void Logger::Log(LogLevel level, std::string_view message, const LogFields& fields) {
  if (level < min_level_) return;
  std::lock_guard lock(mutex_);
  std::ostream& err = console_.Err();
  std::string piece;
  MakeLogLine(piece, level, message, fields, [&err](std::string& made) {
    err << made;
    made.clear();
  });
  err << piece << std::flush;
}

void Logger::Fatal(std::string_view message, const LogFields& fields) { Log(LogLevel::kFatal, message, fields); }

}  // namespace kv
