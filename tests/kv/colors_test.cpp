// Coloured text, and when colours reach the user: only on a terminal that is
// not dumb, without NO_COLOR; elsewhere the writer leaves the SGR sequences
// out.
#include <gtest/gtest.h>

#include <sstream>

#include "src/client/output/colors.h"

namespace kv::client {
namespace {

TEST(Colored, WrapsTextInStartAndResetSequences) {
  struct Case {
    std::string text;
    ColorCodes codes;
    std::string want;
  };
  const Case cases[] = {
      {"Status", {kBlue}, "\x1b[34mStatus\x1b[0m"},
      {"3", {kGreen, kBold}, "\x1b[32;1m3\x1b[0m"},
      {"x", {41, 1, 4}, "\x1b[41;1;4mx\x1b[0m"},
      {"", {kGreen}, ""},      // nothing to colour
      {"plain", {}, "plain"},  // no codes
  };
  for (const auto& c : cases) EXPECT_EQ(Colored(c.text, c.codes), c.want) << c.text;
}

TEST(StripColors, RemovesOnlySgrSequences) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {Colored("a", {kGreen}) + " / " + Colored("b", {kGreen, kBold}), "a / b"},
      {"\x1b[mx\x1b[0m", "x"},
      // Other escape sequences (cursor moves, line clears) stay.
      {"\x1b[2K\x1b[1Aline", "\x1b[2K\x1b[1Aline"},
      {"lone \x1b at the end \x1b", "lone \x1b at the end \x1b"},
      {"cut \x1b[3", "cut \x1b[3"},
      {"\x1b\x1b[31mred", "\x1bred"},
      {"no escapes", "no escapes"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripColors(c.text), c.want) << c.text;
}

TEST(VisibleWidth, CountsTerminalColumnsNotSequences) {
  struct Case {
    std::string text;
    size_t columns;
  };
  const Case cases[] = {
      {Colored("Status", {kBlue}), 6},
      {"Größe", 5},
      {"", 0},
      {"データ報告書の夜間コピー", 24},  // East Asian wide: two columns each
      {"ＡＢ", 4},                      // full-width
      {"Cafe\u0301", 4},               // a combining mark takes none
      {"🎉 ok", 5},                     // an emoji takes two
      {"\xEF\xBF\xBD…║█", 4},           // the replacement character, the ellipsis, bar and box parts
      {Colored("夜間", {kGreen}) + "x", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleWidth(c.text), c.columns) << c.text;
}

TEST(WrappedRows, CountsTheRowsAsATerminalWrapsTheText) {
  struct Case {
    std::string text;
    size_t width;
    size_t rows;
  };
  const std::string sixteen_wide = "データ報告書の夜間コピー結果一覧";  // 32 columns
  const Case cases[] = {
      {"", 7, 1},
      {"", 0, 1},
      {"abcdefg", 7, 1},  // a line that fills its row takes no second one
      {"abcdefgh", 7, 2},
      {std::string(54, 'x'), 7, 8},
      {Colored("abcdefgh", {kGreen}), 4, 2},  // colours take no room
      // A wide character that does not fit in the last column starts the
      // next row: three a row at width 7, not 32 / 7 rounded up.
      {sixteen_wide, 7, 6},
      {sixteen_wide, 8, 4},
      {"ab夜間cd", 5, 2},  // "ab夜" then "間cd"
      {"abc夜間", 4, 2},   // "abc" then "夜間"
      {"Cafe\u0301s", 5, 1},  // the mark takes no column of its own
      {"ab", 1, 2},
      {"夜間", 1, 2},  // a row too narrow for any wide character still holds one
      {"abcdefgh", 0, 1},  // no width known: the line is taken as one row
  };
  for (const auto& c : cases) EXPECT_EQ(WrappedRows(c.text, c.width), c.rows) << c.text << " in " << c.width;
}

TEST(CutToWidth, KeepsWholeCharactersAndClustersThatFit) {
  struct Case {
    std::string text;
    size_t width;
    std::string want;
  };
  const Case cases[] = {
      {"report.pdf", 10, "report.pdf"},  // a text that fits is left as it is
      {"report.pdf", 6, "report"},
      {"データ報告書", 5, "デー"},         // no half of a wide character
      {"データ報告書", 6, "データ"},
      {"Cafe\u0301s", 4, "Cafe\u0301"},  // the mark stays with its letter
      {"🇯🇵 flag", 1, ""},                 // a flag is one cluster of two characters
      {Colored("データ", {kGreen}) + " ok", 3, "\x1b[32mデ\x1b[0m"},
      {Colored("ab", {kGreen}) + Colored("cd", {kRed}), 2, "\x1b[32mab\x1b[0m\x1b[31m\x1b[0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutToWidth(c.text, c.width), c.want) << c.text << " in " << c.width;
}

TEST(TailToWidth, KeepsTheEndInWholeClusters) {
  struct Case {
    std::string text;
    size_t width;
    std::string want;
  };
  std::string flags;  // a hundred flags
  for (int i = 0; i < 100; ++i) flags += "🇯🇵";
  std::string marks;
  for (int i = 0; i < 1000; ++i) marks += "\u0301";
  const Case cases[] = {
      {"/dst/q3/report.pdf", 18, "/dst/q3/report.pdf"},
      {"/dst/q3/report.pdf", 10, "report.pdf"},
      {"/データ/報告書.pdf", 9, "告書.pdf"},  // 報 would make ten columns
      {"re\u0301sume\u0301", 1, "e\u0301"},
      {"/夜間", 1, ""},
      {"abc", 0, ""},
      {Colored("abc", {kGreen}), 2, "\x1b[32mbc\x1b[0m"},  // the colour of the part left out stays
      // Long texts are read from the end, yet cut as when read from the
      // start: the colours of a long part left out stay; flags are paired
      // from the start of their run (here the last letter is alone); a
      // cluster goes back as far as its marks do.
      {std::string(5000, 'd') + "/report.pdf", 10, "report.pdf"},
      {Colored(std::string(5000, 'd'), {kGreen}) + "/report.pdf", 4, "\x1b[32m\x1b[0m.pdf"},
      {"a🇯" + flags, 2, "🇵"},
      {"a🇯" + flags, 4, "🇵🇯🇵"},
      {"xe" + marks, 1, "e" + marks},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TailToWidth(c.text, c.width), c.want) << c.text.substr(0, 100) << " in " << c.width;
  }
}

TEST(ColorsEnabled, OnlyOnATerminalWithoutNoColor) {
  struct Case {
    bool terminal;
    std::optional<std::string> no_color;
    std::optional<std::string> term;
    bool want;
  };
  const Case cases[] = {
      {true, std::nullopt, std::nullopt, true},
      {true, "1", std::nullopt, false},
      {true, "", std::nullopt, true},  // an empty NO_COLOR does not count
      {false, std::nullopt, std::nullopt, false},
      {false, "1", std::nullopt, false},
      {true, std::nullopt, "xterm-256color", true},
      {true, std::nullopt, "dumb", false},  // a terminal without control sequences
      {false, std::nullopt, "xterm", false},
  };
  for (const auto& c : cases) {
    cli::EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
      if (name == "NO_COLOR") return c.no_color;
      if (name == "TERM") return c.term;
      return std::nullopt;
    };
    EXPECT_EQ(ColorsEnabled(c.terminal, env), c.want)
        << c.terminal << " " << c.no_color.value_or("<unset>") << " " << c.term.value_or("<unset>");
  }
  EXPECT_TRUE(ColorsEnabled(true, cli::EnvLookup{}));
}

TEST(ColorStrippingStream, StripsSequencesSplitOverWrites) {
  std::ostringstream target;
  {
    ColorStrippingStream plain(target);
    const std::string text = "\x1b[2K" + Colored("done", {kGreen, kBold}) + " 3" + Colored("%", {kYellow}) + "\n";
    // One character at a time, then in odd-sized pieces: the result is the same.
    for (char c : text) plain << c;
    for (size_t i = 0; i < text.size(); i += 3) plain << text.substr(i, 3) << std::flush;
  }
  EXPECT_EQ(target.str(), "\x1b[2Kdone 3%\n\x1b[2Kdone 3%\n");
}

TEST(ColorStrippingStream, WritesAnUnfinishedSequenceAtTheEnd) {
  std::ostringstream target;
  {
    ColorStrippingStream plain(target);
    plain << "tail \x1b[12" << std::flush;
    EXPECT_EQ(target.str(), "tail ");  // held back: it may still become a colour
  }
  EXPECT_EQ(target.str(), "tail \x1b[12");
}

}  // namespace
}  // namespace kv::client
