// Coloured text, and when colours reach the user: only on a terminal without
// NO_COLOR; elsewhere the writer leaves the SGR sequences out.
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

TEST(VisibleWidth, CountsCharactersNotSequences) {
  EXPECT_EQ(VisibleWidth(Colored("Status", {kBlue})), 6u);
  EXPECT_EQ(VisibleWidth("Größe"), 5u);
  EXPECT_EQ(VisibleWidth(""), 0u);
}

TEST(ColorsEnabled, OnlyOnATerminalWithoutNoColor) {
  struct Case {
    bool terminal;
    std::optional<std::string> no_color;
    bool want;
  };
  const Case cases[] = {
      {true, std::nullopt, true},   {true, "1", false},  {true, "", true},  // an empty NO_COLOR does not count
      {false, std::nullopt, false}, {false, "1", false},
  };
  for (const auto& c : cases) {
    cli::EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
      return name == "NO_COLOR" ? c.no_color : std::nullopt;
    };
    EXPECT_EQ(ColorsEnabled(c.terminal, env), c.want) << c.terminal << " " << c.no_color.value_or("<unset>");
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
