// The console table renderer: both box styles, widths in terminal columns,
// header and footer in capitals, column settings by header text.
#include <gtest/gtest.h>

#include <algorithm>

#include "src/client/formatter/table.h"
#include "src/client/output/colors.h"
#include "src/client/output/shown_text.h"
#include "tests/support/shown_characters.h"

namespace kv::client::formatter {
namespace {

TEST(Table, DefaultStyleWithFooter) {
  Table table{
      .header = {"Task ID", "Name"}, .rows = {{"a1", "nightly"}, {"b22", ""}}, .footer = {"Number of Task(s)", 2}};
  EXPECT_EQ(RenderTable(table),
            "+-------------------+---------+\n"
            "| TASK ID           | NAME    |\n"
            "+-------------------+---------+\n"
            "| a1                | nightly |\n"
            "| b22               |         |\n"
            "+-------------------+---------+\n"
            "| NUMBER OF TASK(S) | 2       |\n"
            "+-------------------+---------+");
}

TEST(Table, RoundedStyle) {
  Table table{.style = TableStyle::kRounded, .header = {"ID", "Size"}, .rows = {{"x", 12}, {"yy", 3}}};
  EXPECT_EQ(RenderTable(table),
            "╭────┬──────╮\n"
            "│ ID │ SIZE │\n"
            "├────┼──────┤\n"
            "│ x  │ 12   │\n"
            "│ yy │ 3    │\n"
            "╰────┴──────╯");
}

TEST(Table, EmptyTableHasOneRuleBetweenHeaderAndFooter) {
  Table with_footer{.header = {"A", "B"}, .footer = {"Count", 0}};
  EXPECT_EQ(RenderTable(with_footer),
            "+-------+---+\n"
            "| A     | B |\n"
            "+-------+---+\n"
            "| COUNT | 0 |\n"
            "+-------+---+");
  Table without_footer{.style = TableStyle::kRounded, .header = {"A"}};
  EXPECT_EQ(RenderTable(without_footer),
            "╭───╮\n"
            "│ A │\n"
            "╰───╯");
  EXPECT_EQ(RenderTable(Table{}), "");
}

TEST(Table, WidthCountsVisibleCharactersOnly) {
  // A coloured cell and a multi-byte text are as wide as what shows.
  Table table{.header = {"Status", "Name"}, .rows = {{Colored("done", {kGreen}), "Größe"}}};
  EXPECT_EQ(RenderTable(table),
            "+--------+-------+\n"
            "| STATUS | NAME  |\n"
            "+--------+-------+\n"
            "| \x1b[32mdone\x1b[0m   | Größe |\n"
            "+--------+-------+");
}

TEST(Table, WidthsAreTerminalColumns) {
  // Wide characters take two columns, a combining mark none: every line is
  // 35 columns wide on a terminal, borders in line.
  Table table{.header = {"Name", "Note"},
              .rows = {{"データ報告書の夜間コピー", "ok"}, {"Cafe\u0301 re\u0301sume\u0301", "🎉"}, {"plain", "ＡＢ"}}};
  EXPECT_EQ(RenderTable(table),
            "+--------------------------+------+\n"
            "| NAME                     | NOTE |\n"
            "+--------------------------+------+\n"
            "| データ報告書の夜間コピー | ok   |\n"
            "| Cafe\u0301 re\u0301sume\u0301              | 🎉   |\n"
            "| plain                    | ＡＢ |\n"
            "+--------------------------+------+");
}

TEST(Table, HeaderInCapitalsKeepsColourSequences) {
  // Upper-casing must not turn the "m" of a colour sequence into "M".
  Table table{.header = {Colored("Ok", {kRed})}, .rows = {{"x"}}, .footer = {Colored("all", {kBold})}};
  const std::string text = RenderTable(table);
  EXPECT_NE(text.find("\x1b[31mOK\x1b[0m"), std::string::npos) << text;
  EXPECT_NE(text.find("\x1b[1mALL\x1b[0m"), std::string::npos) << text;
}

TEST(Table, ColumnSettingsMatchHeaderText) {
  auto in_brackets = [](const Value& v) { return v.IsAbsent() ? std::string("N/A") : "[" + PlainText(v) + "]"; };
  Table table{
      .header = {"Status", "Name", "Uptime"},
      .rows = {{"up", "a", 5}, {"down", "b", Value()}, {"dead", "c"}},
      .columns = {
          {.name = "Uptime", .transformer = in_brackets},
          {.name = "Status", .transformer = [](const Value& v) { return PlainText(v) + "!"; }, .hide_header = true},
          {.name = "Missing"}}};
  // The row of two cells leaves Uptime blank, untransformed; an absent value
  // is transformed.
  EXPECT_EQ(RenderTable(table),
            "+-------+------+--------+\n"
            "|       | NAME | UPTIME |\n"
            "+-------+------+--------+\n"
            "| up!   | a    | [5]    |\n"
            "| down! | b    | N/A    |\n"
            "| dead! | c    |        |\n"
            "+-------+------+--------+");
}

TEST(Table, RowsWiderThanHeaderGetColumnsOfTheirOwn) {
  Table table{.header = {"A"}, .rows = {{"1", "2"}}};
  EXPECT_EQ(RenderTable(table),
            "+---+---+\n"
            "| A |   |\n"
            "+---+---+\n"
            "| 1 | 2 |\n"
            "+---+---+");
}

// A table with one very long cell pads every line and draws every rule as
// wide as that cell: handed over line by line, no piece holds more than one
// line, and the lines joined are the table's text.
TEST(Table, LinesAreHandedOverOneByOne) {
  const std::string long_name(1 << 18, 'n');
  for (TableStyle style : {TableStyle::kDefault, TableStyle::kRounded}) {
    Table table{.style = style, .header = {"Id", "Name"}, .rows = {{"1", long_name}, {"2", "b"}}, .footer = {"N", 2}};
    std::string joined;
    size_t lines = 0, longest = 0;
    RenderTable(table, [&](std::string& line) {
      EXPECT_EQ(line.find('\n'), std::string::npos);
      longest = std::max(longest, line.size());
      joined += (lines++ == 0 ? "" : "\n") + line;
    });
    EXPECT_EQ(lines, 8u);  // three rules, header, two rows, footer, bottom rule
    EXPECT_LT(longest, 3 * long_name.size() + 64);
    EXPECT_EQ(joined, RenderTable(table));
  }
  std::vector<std::string> empty;
  RenderTable(Table{}, [&](std::string& line) { empty.push_back(line); });
  EXPECT_EQ(empty, std::vector<std::string>{""});
}

TEST(Table, ServerTextsInCellsAreShownAsATerminalIsGivenThemAndLineUp) {
  // A text made printable before it became a cell, and one referred to
  // (ShownRef) and drawn through ShownText, show alike.
  for (const auto& c : test::ShownCharacterCases()) {
    const size_t width = std::max<size_t>(c.columns, 4);
    const std::string rule = "+" + std::string(width + 2, '-') + "+";
    const std::string expected = rule + "\n| NAME" + std::string(width - 4, ' ') + " |\n" + rule + "\n| " + c.shown +
                                 std::string(width - c.columns, ' ') + " |\n" + rule;
    EXPECT_EQ(RenderTable(Table{.header = {"Name"}, .rows = {{ShownText(c.text)}}}), expected) << c.name;
    EXPECT_EQ(RenderTable(Table{.header = {"Name"}, .rows = {{ShownRef{c.text}}}}), expected) << c.name;
  }
}

// Rows made as they are drawn show as the same rows given whole, after
// them; each is made once to measure and once to draw.
TEST(Table, RowsFromASourceFollowTheGivenRows) {
  const std::vector<std::string> names = {"nightly", "re\x1b[2Jport", "\xff\xfe", "データ"};
  int made = 0;
  Table source{
      .header = {"Id", "Name"}, .rows = {{"0", "given"}}, .footer = {"N", 5}, .row_source = [&](const RowSink& sink) {
        Row row;
        for (size_t i = 0; i < names.size(); ++i) {
          row = {i + 1, ShownRef{names[i]}};
          sink(row);
          ++made;
        }
      }};
  Table whole{.header = {"Id", "Name"}, .rows = {{"0", "given"}}, .footer = {"N", 5}};
  for (size_t i = 0; i < names.size(); ++i) whole.rows.push_back({i + 1, ShownText(names[i])});
  EXPECT_EQ(RenderTable(source), RenderTable(whole));
  EXPECT_EQ(made, 8);

  // A source that gives no row leaves the rows' section out.
  Table none{.header = {"A"}, .row_source = [](const RowSink&) {}};
  EXPECT_EQ(RenderTable(none), RenderTable(Table{.header = {"A"}}));
}

}  // namespace
}  // namespace kv::client::formatter
