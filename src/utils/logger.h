// A levelled logger writing one key=value line per entry to the console's
// error stream:
//
//   level=fatal msg="Can't run KV" error="no such alias"
//
// Fields follow the message in key order. No time stamp and no colour.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "src/utils/console.h"

namespace kv {

enum class LogLevel { kDebug, kInfo, kWarning, kFatal };

// Extra key=value pairs of one entry; a map keeps them in key order.
using LogFields = std::map<std::string, std::string>;

// "debug", "info", "warning" or "fatal".
std::string_view LogLevelName(LogLevel level);

// A value as it appears after "key=": unchanged when it holds only ASCII
// letters, digits and - . _ / @ ^ +, otherwise in double quotes with
// backslash escapes (\" \\ \n \t ..., \x.. for other control bytes and bytes
// that are not UTF-8, \u.... for invisible code points). An empty value
// stays empty, as in `key=`.
std::string LogValue(std::string_view value);

// Whether `cp` is an invisible format character: a bidirectional control
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which
// reorders the text around it, or another format character drawn as nothing
// (U+00AD, U+180E, U+200B, U+2060 to U+2065, U+206A to U+206F, U+FEFF,
// U+FFF9 to U+FFFB, the tags U+E0000 to U+E007F). The joiners U+200C and
// U+200D are not among them: Persian, the Indic scripts and emoji sequences
// are written with them. Log values and the texts shown on the console
// write these escaped.
bool IsInvisibleFormat(char32_t cp);

// The escape a log value writes for an invisible code point: \u and four
// lower-case hex digits, or \U and eight above U+FFFF.
std::string CodePointEscape(char32_t cp);

// One complete line, newline included.
std::string FormatLogLine(LogLevel level, std::string_view message, const LogFields& fields);

class Logger {
 public:
  explicit Logger(Console& console, LogLevel min_level = LogLevel::kInfo) : console_(console), min_level_(min_level) {}

  void Debug(std::string_view message, const LogFields& fields = {}) { Log(LogLevel::kDebug, message, fields); }
  void Info(std::string_view message, const LogFields& fields = {}) { Log(LogLevel::kInfo, message, fields); }
  void Warning(std::string_view message, const LogFields& fields = {}) { Log(LogLevel::kWarning, message, fields); }
  // Writes the line at the fatal level. It ends nothing itself: the caller
  // then ends the run with status 1, so the run unwinds normally even while
  // other threads still use the client.
  void Fatal(std::string_view message, const LogFields& fields = {});

  // Writes the line when the level is at least the minimum level.
  void Log(LogLevel level, std::string_view message, const LogFields& fields);

 private:
  Console& console_;
  LogLevel min_level_;
  std::mutex mutex_;  // one line at a time, also from background threads
};

}  // namespace kv
