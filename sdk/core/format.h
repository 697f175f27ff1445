// A small printf-like formatter for error texts: every verb (%v, %s, %d)
// takes the next argument in its default text form; %% writes a percent sign.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"

namespace sdk::internal {

// Default text forms: a text unchanged, an integer in decimal, a boolean as
// true/false, a list as its elements separated by blanks inside brackets.
inline std::string ToText(std::string_view s) { return std::string(s); }
inline std::string ToText(const std::string& s) { return s; }
inline std::string ToText(const char* s) { return s; }
inline std::string ToText(bool b) { return b ? "true" : "false"; }
template <std::integral T>
requires(!std::same_as<T, bool>) std::string ToText(T v) { return std::to_string(v); }
template <class T>
std::string ToText(const std::vector<T>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ' ';
    out += ToText(list[i]);
  }
  return out + "]";
}

std::string FormatWith(std::string_view format, const std::vector<std::string>& args);

// A size bound as a text: "<n> MiB", or "<n> bytes" when it is not a whole
// number of MiB.
inline std::string BoundText(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// Replaces every occurrence of `from` in s by `to`.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  return FormatWith(format, {ToText(args)...});
}

// A plain error whose text is format filled with args.
template <class... A>
Error reportError(std::string_view format, const A&... args) {
  return Error(Sprintf(format, args...));
}

}  // namespace sdk::internal
