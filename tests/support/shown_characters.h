// Texts from a server and what a terminal is given of them, the same in a
// log line, a table cell, a labelled line and a prompt: right-to-left text,
// the joiners and a flag's tag sequence as they are; the line and paragraph
// separators, the bidirectional controls, the other invisible format
// characters and the tag characters outside a flag escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::test {

struct ShownCharacters {
  std::string name;
  std::string text;   // as it comes
  std::string shown;  // as a terminal is given it
  size_t columns;     // the terminal columns of `shown`
};

// The UTF-8 form of the tag character for the ASCII character `c` (U+E0000
// + c), the cancel tag U+E007F for c = 0x7F.
inline std::string TagCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return std::string("\xF3\xA0") + static_cast<char>(0x80 | (code >> 6)) + static_cast<char>(0x80 | (code & 0x3F));
}

// The tag characters of `letters`, then the cancel tag when `cancelled`.
inline std::string Tags(std::string_view letters, bool cancelled = true) {
  std::string tags;
  for (char c : letters) tags += TagCharacter(c);
  if (cancelled) tags += TagCharacter('\x7F');
  return tags;
}

inline std::vector<ShownCharacters> ShownCharacterCases() {
  const std::string black_flag = "\xF0\x9F\x8F\xB4";  // U+1F3F4
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
  // Persian with U+200C between two letters; an emoji sequence with U+200D.
  const std::string persian = "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE";
  const std::string technologist = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x92\xBB";
  return {
      {"Arabic", arabic, arabic, 5},
      {"a joiner in Persian", persian, persian, 3},
      {"a joiner in an emoji sequence", technologist, technologist, 4},
      {"the flags of England, Scotland and Wales",
       black_flag + Tags("gbeng") + " " + black_flag + Tags("gbsct") + " " + black_flag + Tags("gbwls"),
       black_flag + Tags("gbeng") + " " + black_flag + Tags("gbsct") + " " + black_flag + Tags("gbwls"), 8},
      {"a flag's tags not ended", black_flag + Tags("gb", false) + "x", black_flag + "\\U000e0067\\U000e0062x", 23},
      {"a cancel tag alone after the flag", black_flag + Tags(""), black_flag + "\\U000e007f", 12},
      {"a hidden text behind a flag", black_flag + Tags("Hi there"),
       black_flag + "\\U000e0048\\U000e0069\\U000e0020\\U000e0074\\U000e0068\\U000e0065\\U000e0072\\U000e0065"
                    "\\U000e007f",
       92},
      {"tags after another character", "a" + Tags("gb"), "a\\U000e0067\\U000e0062\\U000e007f", 31},
      {"line and paragraph separators", "one\xE2\x80\xA8two\xE2\x80\xA9", "one\\u2028two\\u2029", 18},
      {"a direction override", "report\xE2\x80\xAEgnp.exe\xE2\x80\xAC", "report\\u202egnp.exe\\u202c", 25},
      {"the other bidirectional controls",
       "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8"
       "\xE2\x81\xA9" +
           arabic,
       "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202d\\u2066\\u2067\\u2068\\u2069" + arabic, 65},
      {"other invisible format characters",
       "zw\xE2\x80\x8Bsp \xC2\xADshy \xEF\xBB\xBF"
       "bom",
       "zw\\u200bsp \\u00adshy \\ufeffbom", 30},
  };
}

}  // namespace kv::test
