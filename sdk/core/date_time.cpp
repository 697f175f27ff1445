/*
 * Turns date-time text into an instant and back. Parsing checks each field by its position and
 * hands the numbers to FromCivil, which counts seconds from the civil date and takes the offset
 * off. Both writers go the other way: they add the offset to the stored seconds, split the sum
 * into a civil clock and share the append helpers. The strict writer refuses what its text form
 * cannot hold, while the one for whole seconds trims the offset and goes on.
 */
#include "sdk/core/date_time.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "sdk/core/civil_date.h"
#include "sdk/core/excerpt.h"

namespace sdk {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads n digits at text[pos]; false when one of them is not a digit.
bool Digits(std::string_view text, size_t pos, size_t n, int& out) {
  // Tested before any byte is read, so asking past the end of a short text gives false.
  if (pos + n > text.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsDigit(text[pos + i])) return false;
    out = out * 10 + (text[pos + i] - '0');
  }
  return true;
}

Error ParseError(std::string_view text, std::string_view reason) {
  return Error("parsing time \"" + Excerpt(text) + "\": " + std::string(reason));
}

// seconds + offset, held at the ends of the range instead of overflowing.
int64_t LocalSeconds(int64_t unix_seconds, int64_t offset) {
  int64_t sum;
  if (!__builtin_add_overflow(unix_seconds, offset, &sum)) return sum;
  // The sum can only overflow in the direction of the offset, so its sign picks the end of the
  // range.
  return offset < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// v must be 0 to 99: a larger one would give a first character past '9'.
void AppendTwo(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// YYYY-MM-DDTHH:MM:SS of the local clock.
void AppendClock(std::string& out, const CivilClock& c) {
  char year[32];
  if (c.date.year >= 0) {
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(c.date.year));
  } else {
    // The sign is written apart from the padding to keep four digits: year -5 gives "-0005", where
    // "%04lld" alone would give "-005".
    std::snprintf(year, sizeof year, "-%04lld", -static_cast<long long>(c.date.year));
  }
  out += year;
  out.push_back('-');
  AppendTwo(out, c.date.month);
  out.push_back('-');
  AppendTwo(out, c.date.day);
  out.push_back('T');
  AppendTwo(out, c.hour);
  out.push_back(':');
  AppendTwo(out, c.minute);
  out.push_back(':');
  AppendTwo(out, c.second);
}

// Z, or the sign and hh:mm of an offset given in whole minutes below 24 hours.
void AppendOffset(std::string& out, int32_t offset_seconds) {
  if (offset_seconds == 0) {
    out.push_back('Z');
    return;
  }
  out.push_back(offset_seconds < 0 ? '-' : '+');
  const int minutes = std::abs(offset_seconds) / 60;
  AppendTwo(out, minutes / 60);
  out.push_back(':');
  AppendTwo(out, minutes % 60);
}

}  // namespace

Expected<DateTime> DateTime::Parse(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS is 19 bytes; the shortest zone is Z.
  int year, month, day, hour, minute, second;
  // The length test comes first because the separators are indexed directly; it also makes byte 19
  // readable below.
  if (text.size() < 20 || !Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
      !Digits(text, 8, 2, day) || text[10] != 'T' || !Digits(text, 11, 2, hour) || text[13] != ':' ||
      !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second)) {
    return Unexpected(ParseError(text, "not an RFC 3339 date-time"));
  }
  if (month < 1 || month > 12) return Unexpected(ParseError(text, "month out of range"));
  if (day < 1 || day > DaysInMonth(year, month)) return Unexpected(ParseError(text, "day out of range"));
  if (hour > 23) return Unexpected(ParseError(text, "hour out of range"));
  if (minute > 59) return Unexpected(ParseError(text, "minute out of range"));
  if (second > 59) return Unexpected(ParseError(text, "second out of range"));

  size_t pos = 19;
  int32_t nanos = 0;
  if (text[pos] == '.') {
    ++pos;
    // n counts the digits. Fewer than nine are padded with zeros, so ".25" becomes 250000000
    // nanoseconds; more are cut, not rounded.
    size_t n = 0;
    while (pos + n < text.size() && IsDigit(text[pos + n])) ++n;
    if (n == 0) return Unexpected(ParseError(text, "fraction of a second must have at least one digit"));
    // Any number of digits; the first nine are kept.
    for (size_t i = 0; i < 9; ++i) nanos = nanos * 10 + (i < n ? text[pos + i] - '0' : 0);
    pos += n;
  }

  int32_t offset = 0;
  std::string_view zone = text.substr(pos);
  if (zone == "Z") {
    offset = 0;
  } else {
    int oh, om;
    // zone is the whole rest of the text, so a missing zone or bytes after a valid one fail the
    // size test.
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, oh) || zone[3] != ':' ||
        !Digits(zone, 4, 2, om)) {
      return Unexpected(ParseError(text, "expected Z or a +hh:mm / -hh:mm offset"));
    }
    if (oh > 23 || om > 59) return Unexpected(ParseError(text, "time zone offset out of range"));
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800; "-00:00" gives 0, which is written back as Z.
    offset = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
  }

  DateTime t = FromCivil(year, month, day, hour, minute, second, nanos, offset);
  return t;
}

DateTime DateTime::FromCivil(int64_t year, int month, int day, int hour, int minute, int second, int32_t nanos,
                             int32_t offset_seconds) {
  DateTime t;
  // Rounding down lets negative nanos borrow a second: -1 takes one second off here and leaves
  // 999999999 below.
  const int64_t local = DaysFromCivil(year, month, day) * kSecondsPerDay + int64_t{hour} * 3600 + int64_t{minute} * 60 +
                        second + FloorDiv(nanos, 1000000000);
  t.unix_seconds = local - offset_seconds;
  t.nanos = static_cast<int32_t>(nanos - FloorDiv(nanos, 1000000000) * 1000000000);
  t.offset_seconds = offset_seconds;
  return t;
}

Expected<std::string> DateTime::Format() const {
  if (offset_seconds <= -86400 || offset_seconds >= 86400) {
    return Unexpected(Error("time zone offset hour outside of range [0,23]"));
  }
  if (offset_seconds % 60 != 0) {
    return Unexpected(Error("time zone offset with seconds cannot be written as RFC 3339"));
  }
  // nanos is kept in [0, 1e9) by Parse and FromCivil; fold in a stray value anyway.
  const int64_t carry = FloorDiv(nanos, 1000000000);
  int32_t frac = static_cast<int32_t>(nanos - carry * 1000000000);
  const CivilClock c = CivilFromSeconds(LocalSeconds(unix_seconds, carry + offset_seconds));
  // The year is judged on the local clock: 9999-12-31T23:30:00Z held with an offset of +01:00
  // falls in year 10000 and is refused.
  if (c.date.year < 0 || c.date.year > 9999) return Unexpected(Error("year outside of range [0,9999]"));

  std::string out;
  out.reserve(35);
  AppendClock(out, c);
  if (frac != 0) {
    char digits[9];
    for (int i = 8; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    // frac is not zero, so some digit stops the loop: 120000000 leaves n at 2 and writes ".12".
    int n = 9;
    while (digits[n - 1] == '0') --n;
    out.push_back('.');
    out.append(digits, n);
  }
  AppendOffset(out, offset_seconds);
  return out;
}

std::string DateTime::FormatSeconds() const {
  // Whole minutes of the offset, below 24 hours, so that the text names the same instant.
  const int32_t offset = (offset_seconds % 86400) / 60 * 60;
  // The division cuts toward zero for either sign: 19830 became 19800, -19830 became -19800, and
  // 90000 became 3600.
  std::string out;
  out.reserve(26);
  AppendClock(out, CivilFromSeconds(LocalSeconds(unix_seconds, offset)));
  AppendOffset(out, offset);
  return out;
}

}  // namespace sdk
