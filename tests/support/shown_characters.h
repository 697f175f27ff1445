// Texts from a server and what a terminal is given of them, the same in a
// log line, a table cell, a labelled line and a prompt: right-to-left text,
// a joiner alone between two characters, one variation selector after a
// character and the flags of England, Scotland and Wales as they are; the
// line and paragraph separators, the bidirectional controls, the other
// invisible characters (Default_Ignorable_Code_Point), a second variation
// selector, a joiner in a run of them and the tag characters outside those
// flags escaped. Every case starts and ends with a character shown as it
// is, so it shows alike inside a longer text.
#pragma once

#include <cstddef>
#include <initializer_list>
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

// The UTF-8 form of the code points `codes`.
inline std::string Utf8(std::initializer_list<char32_t> codes) {
  std::string out;
  for (const char32_t code : codes) {
    const auto put = [&](unsigned bits) { out += static_cast<char>(bits); };
    if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | (code >> 6)), put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | (code >> 12)), put(0x80 | ((code >> 6) & 0x3F)), put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | (code >> 18)), put(0x80 | ((code >> 12) & 0x3F)), put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// The UTF-8 form of the tag character for the ASCII character `c` (U+E0000
// + c), the cancel tag U+E007F for c = 0x7F.
inline std::string TagCharacter(char c) { return Utf8({U'\U000E0000' + static_cast<unsigned char>(c)}); }

// `bytes` written as variation selectors, one a byte (U+FE00 to U+FE0F for
// 0 to 15, U+E0100 on for the others): a text that rides invisibly behind
// the character before it.
inline std::string AsVariationSelectors(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const char32_t b = static_cast<unsigned char>(c);
    out += Utf8({b < 16 ? U'\uFE00' + b : U'\U000E0100' + (b - 16)});
  }
  return out;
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
      {"tags after another character", std::string("a").append(Tags("gb")), "a\\U000e0067\\U000e0062\\U000e007f", 31},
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
      {"a word behind a flag of tag letters and digits", black_flag + Tags("secret1"),
       black_flag + "\\U000e0073\\U000e0065\\U000e0063\\U000e0072\\U000e0065\\U000e0074\\U000e0031\\U000e007f", 82},
      {"musical format characters",
       std::string("a")
           .append(Utf8({0x1D173, 0x1D174, 0x1D175, 0x1D176, 0x1D177, 0x1D178, 0x1D179, 0x1D17A}))
           .append("b"),
       "a\\U0001d173\\U0001d174\\U0001d175\\U0001d176\\U0001d177\\U0001d178\\U0001d179\\U0001d17ab", 82},
      {"shorthand format controls", std::string("a").append(Utf8({0x1BCA0, 0x1BCA1, 0x1BCA2, 0x1BCA3})).append("b"),
       "a\\U0001bca0\\U0001bca1\\U0001bca2\\U0001bca3b", 42},
      {"Hangul fillers", Utf8({0x115F, 0x1160, 0x3164, 0xFFA0}), "\\u115f\\u1160\\u3164\\uffa0", 24},
      {"a grapheme joiner and Khmer inherent vowels", Utf8({'a', 0x034F, 'b', 0x17B4, 0x17B5, 'c'}),
       "a\\u034fb\\u17b4\\u17b5c", 21},
      {"one variation selector after a character", Utf8({0x845B, 0xE0100, ' ', 0x2714, 0xFE0F, ' ', 0x1820, 0x180B}),
       Utf8({0x845B, 0xE0100, ' ', 0x2714, 0xFE0F, ' ', 0x1820, 0x180B}), 6},
      {"a text behind an emoji", std::string("\xF0\x9F\x98\x80").append(AsVariationSelectors("rm -rf")),
       std::string("\xF0\x9F\x98\x80").append(Utf8({0xE0162})) +
           "\\U000e015d\\U000e0110\\U000e011d\\U000e0162\\U000e0156",
       52},
      {"a run of variation selectors and a joiner after them", Utf8({'a', 0xFE00, 0xFE01, 0x200D, 0xFE0F, 'b'}),
       std::string("a").append(Utf8({0xFE00})) + "\\ufe01\\u200d\\ufe0fb", 20},
      // Each joiner of a run could carry a bit of a hidden text.
      {"a run of joiners", Utf8({'a', 0x200D, 0x200D, 0x200D, 0x200D, 0x200D, 'b'}),
       "a\\u200d\\u200d\\u200d\\u200d\\u200db", 32},
      {"a run of non-joiners and joiners", Utf8({0x645, 0x200C, 0x200D, 0x62E, 0x200C, 0x200C, 'b'}),
       Utf8({0x645}) + "\\u200c\\u200d" + Utf8({0x62E}) + "\\u200c\\u200cb", 27},
      {"a joiner after a variation selector, one before an escape", Utf8({0x2764, 0xFE0F, 0x200D, 0x1F525, 0x200D, 0x2028, 'x'}),
       Utf8({0x2764, 0xFE0F, 0x200D, 0x1F525}) + "\\u200d\\u2028x", 16},
  };
}

}  // namespace kv::test
