/*
 * Turns a phrase into an instant by counting back from the reference. The phrase is split at
 * blanks, wording about the future is refused, and the number of words then selects the grammar
 * rule. Seconds, minutes and hours are subtracted from the instant itself, while longer units go
 * through the local calendar and back, so that the clock time is kept where the offset changes.
 * Apart from "now", which returns the reference as given, results take the local offset in force
 * at their own instant.
 */
#include "src/utils/time_phrase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/civil_date.h"
#include "src/utils/local_zone.h"

namespace kv {
namespace {

enum class Unit { kSecond, kMinute, kHour, kDay, kWeek, kMonth, kYear };

// The index is the weekday number, Sunday being 0, and has to agree with what sdk::WeekdayFromDays
// returns, because Weekday subtracts one from the other.
constexpr std::array<std::string_view, 7> kWeekdays = {"sunday",   "monday", "tuesday", "wednesday",
                                                       "thursday", "friday", "saturday"};

// The words are views into `text`, so they are valid as long as its characters are.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (true) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty()) return words;
    size_t end = text.find_first_of(" \t");
    words.push_back(text.substr(0, end));
    // Without this return remove_prefix would be given npos, more than the text holds.
    if (end == std::string_view::npos) return words;
    text.remove_prefix(end);
  }
}

std::optional<Unit> ReadUnit(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, Unit>, 7> kUnits = {{
      {"second", Unit::kSecond},
      {"minute", Unit::kMinute},
      {"hour", Unit::kHour},
      {"day", Unit::kDay},
      {"week", Unit::kWeek},
      {"month", Unit::kMonth},
      {"year", Unit::kYear},
  }};
  // One final s is dropped, so "days" and "day" both match; none of the unit names ends in s
  // itself.
  if (word.ends_with('s')) word.remove_suffix(1);
  for (const auto& [name, unit] : kUnits) {
    if (name == word) return unit;
  }
  return std::nullopt;
}

std::optional<int> ReadWeekday(std::string_view word) {
  for (size_t i = 0; i < kWeekdays.size(); ++i) {
    if (kWeekdays[i] == word) return static_cast<int>(i);
  }
  return std::nullopt;
}

// A whole number, "a" or "an".
std::optional<int64_t> ReadCount(std::string_view word) {
  if (word == "a" || word == "an") return 1;
  int64_t count = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), count);
  // from_chars takes a minus sign and stops at the first character that is no digit, so "-3" and
  // "3x" are refused here; a number too big for int64_t sets ec. Zero passes.
  if (ec != std::errc() || end != word.data() + word.size() || count < 0) return std::nullopt;
  return count;
}

bool IsFuture(const std::vector<std::string_view>& words) {
  if (words.empty()) return false;
  const std::string_view first = words.front();
  if (first == "tomorrow" || first == "next" || first == "in") return true;
  if (words.back() == "later" || words.back() == "hence") return true;
  return words.size() >= 2 && words[words.size() - 2] == "from" && words.back() == "now";
}

// The reference as a local clock reading.
struct LocalReading {
  sdk::CivilClock clock;
  int32_t nanos = 0;
};

LocalReading ToLocal(const sdk::DateTime& reference) {
  const int32_t offset = LocalZoneAt(reference.unix_seconds).offset_seconds;
  return LocalReading{sdk::CivilFromSeconds(reference.unix_seconds + offset), reference.nanos};
}

// The offset is looked up at the result, since a winter date reached from a summer reference has
// another one in zones with summer time.
sdk::DateTime AtInstant(int64_t unix_seconds, int32_t nanos) {
  return sdk::DateTime{
      .unix_seconds = unix_seconds, .nanos = nanos, .offset_seconds = LocalZoneAt(unix_seconds).offset_seconds};
}

sdk::DateTime FromLocal(const sdk::CivilClock& clock, int32_t nanos) {
  return AtInstant(LocalClockToUnix(clock), nanos);
}

sdk::DateTime Midnight(sdk::CivilDate date) { return FromLocal(sdk::CivilClock{.date = date}, 0); }

sdk::CivilDate AddDays(const sdk::CivilDate& date, int64_t days) {
  return sdk::CivilFromDays(sdk::DaysFromCivil(date.year, date.month, date.day) + days);
}

// `count` units before the reference.
sdk::Expected<sdk::DateTime> Ago(const sdk::DateTime& reference, int64_t count, Unit unit) {
  // Ten thousand years back nothing lands in the years 0 to 9999; the bound
  // keeps the arithmetic below from overflowing.
  constexpr int64_t kMaxDays = 10000LL * 366;
  const sdk::Error out_of_range("time out of range (years 0 to 9999)");
  int64_t seconds_per_unit = 0;
  if (unit == Unit::kSecond) seconds_per_unit = 1;
  if (unit == Unit::kMinute) seconds_per_unit = 60;
  if (unit == Unit::kHour) seconds_per_unit = 3600;
  if (seconds_per_unit != 0) {
    // Dividing the bound instead of multiplying the count avoids overflow for huge counts: the
    // limit for hours is 3,660,000 * 86,400 / 3,600 = 87,840,000.
    if (count > kMaxDays * sdk::kSecondsPerDay / seconds_per_unit) return sdk::Unexpected(out_of_range);
    return AtInstant(reference.unix_seconds - count * seconds_per_unit, reference.nanos);
  }

  LocalReading local = ToLocal(reference);
  sdk::CivilDate& date = local.clock.date;
  if (unit == Unit::kDay || unit == Unit::kWeek) {
    if (count > kMaxDays) return sdk::Unexpected(out_of_range);
    date = AddDays(date, unit == Unit::kWeek ? -count * 7 : -count);
  } else {
    if (count > kMaxDays) return sdk::Unexpected(out_of_range);
    const int64_t months = unit == Unit::kYear ? count * 12 : count;
    // Months are numbered from January of year 0. One month before 31 March 2023 is 2023 * 12 + 2
    // - 1 = 24277, which gives year 2023 and remainder 1, so February, and the day is cut to 28.
    // FloorDiv keeps the remainder in 0 to 11 for indexes below zero too.
    const int64_t index = date.year * 12 + (date.month - 1) - months;
    date.year = sdk::FloorDiv(index, 12);
    date.month = static_cast<int>(index - date.year * 12) + 1;
    date.day = std::min(date.day, sdk::DaysInMonth(date.year, date.month));
  }
  return FromLocal(local.clock, local.nanos);
}

sdk::Expected<sdk::DateTime> Weekday(const sdk::DateTime& reference, int weekday, bool before_today) {
  const sdk::CivilDate today = ToLocal(reference).clock.date;
  const int64_t days = sdk::DaysFromCivil(today.year, today.month, today.day);
  // Adding 7 keeps the remainder from going negative: on a Wednesday (3), monday (1) is 2 days
  // back and friday (5) is (3 - 5 + 7) % 7 = 5.
  int64_t back = (sdk::WeekdayFromDays(days) - weekday + 7) % 7;
  if (back == 0 && before_today) back = 7;
  return Midnight(sdk::CivilFromDays(days - back));
}

}  // namespace

sdk::Expected<sdk::DateTime> ReadTimePhrase(std::string_view phrase, const sdk::DateTime& reference) {
  const std::vector<std::string_view> words = Words(phrase);
  if (IsFuture(words)) return sdk::Unexpected("times in the future are not read: phrases count back from now");
  const sdk::Error unknown("not a date, a duration or a time phrase (such as \"3 days ago\")");

  if (words.size() == 1) {
    const std::string_view word = words.front();
    if (word == "now") return reference;
    if (word == "today") return Midnight(ToLocal(reference).clock.date);
    if (word == "yesterday") return Midnight(AddDays(ToLocal(reference).clock.date, -1));
    if (auto weekday = ReadWeekday(word)) return Weekday(reference, *weekday, false);
    return sdk::Unexpected(unknown);
  }
  if (words.size() == 2 && words[0] == "last") {
    if (auto weekday = ReadWeekday(words[1])) return Weekday(reference, *weekday, true);
    // ReadUnit takes plurals as well, so the s is tested again here: "last week" is read, "last
    // weeks" is not.
    if (auto unit = ReadUnit(words[1]); unit && !words[1].ends_with('s')) return Ago(reference, 1, *unit);
    return sdk::Unexpected(unknown);
  }
  if (words.size() == 3 && words[2] == "ago") {
    auto count = ReadCount(words[0]);
    auto unit = ReadUnit(words[1]);
    if (count && unit) return Ago(reference, *count, *unit);
  }
  return sdk::Unexpected(unknown);
}

}  // namespace kv
