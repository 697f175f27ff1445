// The one writer of kv's messages on the console's error stream: a levelled
// logger writing one key=value line per entry,
//
//   level=fatal msg="Can't run KV" error="no such alias"
//
// and the lines a run ends with alone (a usage error, a failure told in its
// own words). Fields follow the message in key order. No time stamp and no
// colour. Every message and every field passes MessageText on its way out,
// so no message can show a password or a whole huge value, however it was
// made.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "src/utils/console.h"

namespace kv {

enum class LogLevel { kDebug, kInfo, kWarning, kFatal };

// Extra key=value pairs of one entry; a map keeps them in key order.
using LogFields = std::map<std::string, std::string>;

// The most bytes of a message MessageText keeps.
inline constexpr std::size_t kMessageBytes = 4096;

// The form every message kv writes takes, on standard error or standard
// output: the text read once, word by word (runs of bytes between blanks,
// tabs or line breaks, sdk::kBlankBytes), each word masked by the one rule
// (sdk::RedactedText: "xxxxx" for the password of an address, which never
// runs over a blank), then cut to an excerpt when it is longer than one
// (sdk::Excerpt: its head and how many bytes were left out), for a word
// that long is a quoted value (a name, an address, a code) and never kv's
// own; then the whole, should it still pass kMessageBytes, cut the same way
// at that size. The cuts come after the masking, so no cut can leave the
// head of a password unmasked; no whole masked copy of the text is made.
std::string MessageText(std::string_view text);

// A message as it is shown on a line of the screen, wherever it is written
// (a log line's own line, a usage error, the live display's warning, the
// device prompt): MessageText shown as a server's text is (it may carry the
// server's words; client::ShownText's rule): control characters and broken
// UTF-8 as U+FFFD, invisible format characters escaped. No line break.
std::string ScreenMessage(std::string_view text);

// "debug", "info", "warning" or "fatal".
std::string_view LogLevelName(LogLevel level);

// A value as it appears after "key=": unchanged when it holds only ASCII
// letters, digits and - . _ / @ ^ +, otherwise in double quotes with
// backslash escapes (\" \\ \n \t ..., \x.. for other control bytes and bytes
// that are not UTF-8, \u.... or \U........ for the C1 controls and for what
// a terminal is given escaped: the invisible characters and the line and
// paragraph separators; also for spaces other than the blank, private use
// and the non-characters, so that a value reads exactly as it holds). A
// joiner alone between two characters, one variation selector after a
// character and the flags of England, Scotland and Wales stay as they are. An empty value stays empty,
// as in `key=`.
std::string LogValue(std::string_view value);

// A value of at most this many bytes takes its log form (LogValue of
// MessageText) in room of kShortLogValueRoom bytes: its words, however
// masked, are too short to be cut, and its quoted form fits.
inline constexpr std::size_t kShortLogValueBytes = 64;
inline constexpr std::size_t kShortLogValueRoom = 2048;

// Appends LogValue(MessageText(value)) of a value of at most
// kShortLogValueBytes to `out`, making its masked form in `scratch`. When
// both have kShortLogValueRoom bytes of room, it asks for no memory: for a
// line written when memory ran out.
void AppendShortLogValue(std::string& out, std::string& scratch, std::string_view value);

// One complete line, newline included; the message and each field's value
// pass MessageText before LogValue.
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

  // Writes ScreenMessage(message) alone on its line, whatever the minimum
  // level: a run's last words (a failure told in its own words). An empty
  // message writes nothing.
  void Tell(std::string_view message);

  // Writes one line that counts, made beforehand in `pieces` (together a
  // line FormatLogLine could have made), asking for no memory: a run's last
  // line when memory ran out.
  void WriteMadeLine(std::span<const std::string_view> pieces);

  // Whether a line that counts could not be written: a warning, a fatal line
  // or a line of Tell. A lost info or debug line does not count: a run that
  // cannot tell how it connects has still done its work.
  bool LostMessage() const;

 private:
  // Writes one whole line; a failed write of one that counts is kept.
  void Write(const std::string& line, bool counts);

  Console& console_;
  LogLevel min_level_;
  mutable std::mutex mutex_;  // one line at a time, also from background threads
  bool lost_ = false;
};

}  // namespace kv
