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
// that are not UTF-8, \u.... or \U........ for the C1 controls and for what
// a terminal is given escaped: the invisible characters and the line and
// paragraph separators; also for spaces other than the blank, private use
// and the non-characters, so that a value reads exactly as it holds). The
// joiners, one variation selector after a character and the flags of
// England, Scotland and Wales stay as they are. An empty value stays empty,
// as in `key=`.
std::string LogValue(std::string_view value);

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
