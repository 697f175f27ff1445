// ASCII helpers for protocol texts (header names, schemes, JSON keys, host
// names, escapes): only A-Z and a-z fold into each other, whatever the
// locale, and every other byte, UTF-8 included, stays as it is.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace sdk {

// c with A-Z turned into a-z.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// c with a-z turned into A-Z.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of the hexadecimal digit c (either case), or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when x and y are the same letter in either case, or the same byte.
constexpr bool SameFoldedAscii(char x, char y) { return AsciiLower(x) == AsciiLower(y); }

// s with A-Z turned into a-z.
inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// s with a-z turned into A-Z.
inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// True when a and b are equal once ASCII letters are lower case.
inline bool EqualFoldAscii(std::string_view a, std::string_view b) { return std::ranges::equal(a, b, SameFoldedAscii); }

// True when needle occurs in haystack once ASCII letters are lower case (an
// empty needle occurs everywhere).
inline bool ContainsFoldAscii(std::string_view haystack, std::string_view needle) {
  return needle.empty() || !std::ranges::search(haystack, needle, SameFoldedAscii).empty();
}

}  // namespace sdk
