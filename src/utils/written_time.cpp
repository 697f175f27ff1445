/*
 * Matches a text against the written forms and turns the match into an instant. A scanner consumes
 * the text from the left into plain numbers, the forms with a four-digit year being tried before
 * the short date. Ranges are checked once a form has matched, which separates a text in no form
 * (nullopt, so a caller can try another reading) from a date that cannot exist (an error).
 * Resolving is a separate step that consults the local zone and relies on the ranges checked
 * before.
 */
#include "src/utils/written_time.h"

#include <array>

#include "sdk/core/ascii.h"
#include "src/utils/local_zone.h"

namespace kv {
namespace {

// Reads a text from left to right.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  bool AtEnd() const { return rest_.empty(); }
  std::string_view Rest() const { return rest_; }

  bool Take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // Between `min` and `max` decimal digits, as many as there are.
  bool Number(size_t min, size_t max, int& out) {
    // Reading stops at `max` digits and leaves the rest: of "123" with a maximum of 2, the 3 stays
    // and fails the separator or end check that follows. On failure `out` may hold a partial
    // value.
    size_t n = 0;
    out = 0;
    while (n < max && n < rest_.size() && IsDigit(rest_[n])) out = out * 10 + (rest_[n++] - '0');
    if (n < min) return false;
    rest_.remove_prefix(n);
    return true;
  }

  // "." and one or more digits, the first nine kept as nanoseconds; nothing
  // (and 0) when no fraction follows.
  bool Fraction(int32_t& nanos) {
    nanos = 0;
    // A dot without a digit after it stays unread and still returns true; whatever the caller
    // expects next then refuses the text.
    if (rest_.size() < 2 || rest_[0] != '.' || !IsDigit(rest_[1])) return true;
    rest_.remove_prefix(1);
    // ".25" gives 2 * 100000000 + 5 * 10000000 = 250000000. After nine digits the integer division
    // has brought the scale to 0, so later digits are consumed without changing the result.
    int32_t scale = 100000000;
    while (!rest_.empty() && IsDigit(rest_.front())) {
      nanos += (rest_.front() - '0') * scale;
      scale /= 10;
      rest_.remove_prefix(1);
    }
    return true;
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

 private:
  std::string_view rest_;
};

// Numbers as read, not yet checked. The offset keeps its hours and minutes apart because a sum
// hides a bad part: +0160 would come to 7200 seconds, the same as +0200.
struct Fields {
  int64_t year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int offset_hours = 0, offset_minutes = 0;
};

bool ReadDate(Scanner& s, size_t year_digits, Fields& f) {
  int year = 0;
  if (!s.Number(year_digits, year_digits, year) || !s.Take('-') || !s.Number(2, 2, f.month) || !s.Take('-') ||
      !s.Number(2, 2, f.day)) {
    return false;
  }
  f.year = year;
  return true;
}

bool ReadClock(Scanner& s, Fields& f, int32_t& nanos) {
  return s.Number(1, 2, f.hour) && s.Take(':') && s.Number(2, 2, f.minute) && s.Take(':') && s.Number(2, 2, f.second) &&
         s.Fraction(nanos);
}

// A sign followed by hours and minutes, with `separator` between them when
// it is not '\0'.
bool ReadOffset(Scanner& s, char separator, Fields& f, int& sign) {
  if (s.Take('+')) {
    sign = 1;
  } else if (s.Take('-')) {
    sign = -1;
  } else {
    return false;
  }
  if (!s.Number(2, 2, f.offset_hours)) return false;
  if (separator != '\0' && !s.Take(separator)) return false;
  return s.Number(2, 2, f.offset_minutes) && s.AtEnd();
}

bool IsWeekdayAbbreviation(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kDays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  if (text.size() != 3) return false;
  for (std::string_view day : kDays) {
    if (sdk::AsciiLower(text) == day) return true;
  }
  return false;
}

// A zone abbreviation: three upper-case letters, four or five ending in T
// (and WITA), ChST and MeST.
bool IsZoneAbbreviation(std::string_view text) {
  if (text == "ChST" || text == "MeST" || text == "WITA") return true;
  if (text.size() < 3 || text.size() > 5) return false;
  for (char c : text) {
    if (c < 'A' || c > 'Z') return false;
  }
  return text.size() == 3 || text.back() == 'T';
}

// "GMT", then a sign and one or two digits of hours; false for other text.
bool ReadGMTOffset(std::string_view text, int& hours, int& sign) {
  // A bare GMT is left to IsZoneAbbreviation, where it counts as a name.
  if (!text.starts_with("GMT") || text.size() == 3) return false;
  Scanner s(text.substr(3));
  if (s.Take('+')) {
    sign = 1;
  } else if (s.Take('-')) {
    sign = -1;
  } else {
    return false;
  }
  return s.Number(1, 2, hours) && s.AtEnd();
}

sdk::Error RangeError(std::string_view what) { return sdk::Error(std::string(what) + " out of range"); }

sdk::Status CheckRanges(const Fields& f) {
  if (f.month < 1 || f.month > 12) return RangeError("month");
  // The month has to be checked before it is passed to DaysInMonth; the year matters for 29
  // February.
  if (f.day < 1 || f.day > sdk::DaysInMonth(f.year, f.month)) return RangeError("day");
  if (f.hour > 23) return RangeError("hour");
  if (f.minute > 59) return RangeError("minute");
  if (f.second > 59) return RangeError("second");
  if (f.offset_hours > 23 || f.offset_minutes > 59) return RangeError("time zone offset");
  return std::nullopt;
}

// The zone part of form 3 or 4 (after the blank that follows the time).
bool ReadZone(std::string_view text, Fields& f, WrittenTime& written) {
  Scanner s(text);
  int sign = 1;
  if (ReadOffset(s, '\0', f, sign)) {
    written.zone = WrittenTime::Zone::kOffset;
    written.offset_seconds = sign * (f.offset_hours * 3600 + f.offset_minutes * 60);
    return true;
  }
  // Tested before the abbreviations, whose three-letter rule would take UTC as a name to look up
  // in the local zone.
  if (text == "UTC") {
    written.zone = WrittenTime::Zone::kOffset;
    written.offset_seconds = 0;
    return true;
  }
  if (ReadGMTOffset(text, f.offset_hours, sign)) {
    written.zone = WrittenTime::Zone::kOffset;
    written.offset_seconds = sign * f.offset_hours * 3600;
    return true;
  }
  if (!IsZoneAbbreviation(text)) return false;
  written.zone = WrittenTime::Zone::kNamed;
  written.zone_name = std::string(text);
  return true;
}

// Forms 1 to 7; false when the text is in none of them.
bool ReadLongForms(std::string_view text, Fields& f, WrittenTime& written) {
  Scanner s(text);
  // The length is tested first so that text[3] exists. This form returns at once and takes no zone
  // after the time.
  if (text.size() > 4 && text[3] == ' ' && IsWeekdayAbbreviation(text.substr(0, 3))) {
    s = Scanner(text.substr(4));
    return ReadDate(s, 4, f) && s.Take(' ') && ReadClock(s, f, written.nanos) && s.AtEnd();
  }
  if (!ReadDate(s, 4, f)) return false;
  // The clock fields are still zero and the zone still kLocal, so a bare date means local
  // midnight.
  if (s.AtEnd()) return true;
  if (s.Take('T')) {
    if (!ReadClock(s, f, written.nanos)) return false;
    // Z leaves the offset at its initial 0; a text with T and neither Z nor an offset is refused.
    written.zone = WrittenTime::Zone::kOffset;
    if (s.Take('Z')) return s.AtEnd();
    int sign = 1;
    if (!ReadOffset(s, ':', f, sign)) return false;
    written.offset_seconds = sign * (f.offset_hours * 3600 + f.offset_minutes * 60);
    return true;
  }
  if (!s.Take(' ') || !ReadClock(s, f, written.nanos)) return false;
  if (s.AtEnd()) return true;
  return s.Take(' ') && ReadZone(s.Rest(), f, written);
}

// Form 8.
bool ReadShortDate(std::string_view text, Fields& f) {
  Scanner s(text);
  if (!ReadDate(s, 2, f) || !s.AtEnd()) return false;
  // Widened before the range check, so 00-02-29 is judged as the leap year 2000.
  f.year += f.year >= 69 ? 1900 : 2000;
  return true;
}

}  // namespace

sdk::Expected<std::optional<WrittenTime>> ReadWrittenTime(std::string_view text) {
  Fields f;
  WrittenTime written;
  if (!ReadLongForms(text, f, written)) {
    // A failed long form can leave fields set, so the short form starts from fresh ones.
    f = Fields{};
    written = WrittenTime{};
    if (!ReadShortDate(text, f)) return std::nullopt;
  }
  if (auto error = CheckRanges(f)) return sdk::Unexpected(std::move(*error));
  written.clock = sdk::CivilClock{
      .date = {.year = f.year, .month = f.month, .day = f.day}, .hour = f.hour, .minute = f.minute, .second = f.second};
  return written;
}

sdk::DateTime ResolveWrittenTime(const WrittenTime& written) {
  int64_t unix_seconds = 0;
  int32_t offset = written.offset_seconds;
  switch (written.zone) {
    case WrittenTime::Zone::kLocal:
      unix_seconds = LocalClockToUnix(written.clock);
      offset = LocalZoneAt(unix_seconds).offset_seconds;
      return sdk::DateTime{.unix_seconds = unix_seconds, .nanos = written.nanos, .offset_seconds = offset};
    case WrittenTime::Zone::kNamed:
      offset = LocalOffsetNamed(written.zone_name, written.clock).value_or(0);
      break;
    case WrittenTime::Zone::kOffset:
      break;
  }
  // The clock reading runs ahead of UTC by the offset: 15:04:05 at +0200 is 13:04:05 UTC.
  unix_seconds = sdk::SecondsFromCivil(written.clock) - offset;
  return sdk::DateTime{.unix_seconds = unix_seconds, .nanos = written.nanos, .offset_seconds = offset};
}

}  // namespace kv
