/*
 * Turns names from a description into C++ identifiers and text into C++ string literals. The case
 * converters only reshape their input: they don't check that the result is a legal or unreserved
 * name, so IsIdentifier and IsReservedWord are separate tests on the finished spelling. Everything
 * works byte by byte on ASCII and keeps no state, so equal input gives equal output.
 */
#include "naming.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sdkgen {
namespace {

// Explicit ASCII ranges keep the output independent of the locale and accept negative char values,
// which the <cctype> functions do not.
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsUpper(c) || IsLower(c) || IsDigit(c); }
char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Matched by a linear scan, so the order is free, and std::to_array deduces the size when an entry
// is added.
constexpr auto kReserved = std::to_array<std::string_view>({
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char8_t",
    "char16_t",
    "char32_t",
    "class",
    "compl",
    "concept",
    "const",
    "consteval",
    "constexpr",
    "constinit",
    "const_cast",
    "continue",
    "co_await",
    "co_return",
    "co_yield",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "import",
    "inline",
    "int",
    "long",
    "module",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
    "final",
    "override",
    // Macros of the C library that an identifier must not meet.
    "NULL",
    "EOF",
    "errno",
    "stdin",
    "stdout",
    "stderr",
    "assert",
    "unix",
    "linux",
    // The namespaces every generated name is qualified with.
    "std",
    "sdk",
    "internal",
});

}  // namespace

// Only '_' separates and is dropped, so "a__b_" gives "AB" while "a-b" gives "A-b". Capitals
// inside a part are kept, and different names can meet in one result.
std::string UpperCamel(std::string_view name) {
  std::string out;
  bool start = true;
  for (char c : name) {
    if (c == '_') {
      start = true;
      continue;
    }
    out += start ? ToUpper(c) : c;
    start = false;
  }
  return out;
}

// Lowers just the first character, so "APIKey" gives "aPIKey".
std::string LowerCamel(std::string_view name) {
  std::string out = UpperCamel(name);
  if (!out.empty()) out[0] = ToLower(out[0]);
  return out;
}

std::string SnakeCase(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (!IsAlnum(c)) {
      // A run of separators yields one '_' and leading ones yield none: "--a- b" gives "a_b".
      if (!out.empty() && out.back() != '_') out += '_';
      continue;
    }
    if (IsUpper(c) && i > 0) {
      char prev = name[i - 1];
      // In "APIKey" the 'P' and 'I' are followed by capitals and start no word, but 'K' is
      // followed by 'e' and does.
      bool next_lower = i + 1 < name.size() && IsLower(name[i + 1]);
      // A word starts at an upper-case letter after a lower-case letter or a
      // digit, or at the last capital of an acronym ("APIKey": "api_key").
      if ((IsLower(prev) || IsDigit(prev) || (IsUpper(prev) && next_lower)) && !out.empty() && out.back() != '_') {
        out += '_';
      }
    }
    out += ToLower(c);
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// Keywords pass this test; "class" is ruled out only by IsReservedWord.
bool IsIdentifier(std::string_view name) {
  if (name.empty() || IsDigit(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return IsAlnum(c) || c == '_'; });
}

// The match is exact and case-sensitive: "Class" passes, yet LowerCamel turns it into "class", so
// test the name after conversion.
bool IsReservedWord(std::string_view name) {
  return std::find(kReserved.begin(), kReserved.end(), name) != kReserved.end();
}

std::string Internal(std::string_view name) { return "::sdk::internal::" + std::string(name); }

std::string CppString(std::string_view s) {
  std::string out = "\"";
  // Unsigned, because a negative char would be sign-extended and print as far more than three
  // octal digits.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7f || c == '?') {
          // Octal escapes take at most three digits, so a digit that follows
          // cannot extend them (unlike \x); '?' is escaped against trigraphs.
          char buf[8];
          // Zero padding always fills the three digits: byte 0x01 before '7' gives \0017, read as
          // \001 and then '7'.
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace sdkgen
