// The console table renderer: both box styles, widths in terminal columns,
// header and footer in capitals, column settings by header text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "src/client/formatter/table.h"
#include "src/client/output/colors.h"
#include "src/client/output/shown_text.h"
#include "tests/support/shown_characters.h"

namespace kv::client::formatter {
namespace {

// A row source handing over the given rows, as a formatter hands over the
// rows it makes from its records.
std::function<void(const RowSink&)> Rows(std::vector<Row> rows) {
  return [rows = std::move(rows)](const RowSink& sink) {
    for (const Row& row : rows) sink(row);
  };
}

// The table's lines as WriteTable writes them, with their colours.
std::vector<std::string> DrawnLines(const Table& table) {
  std::ostringstream out;
  WriteTable(out, table, true);
  std::vector<std::string> lines;
  std::string text = out.str();
  EXPECT_TRUE(text.ends_with('\n'));
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// The same lines joined by line breaks, without the last one.
std::string Drawn(const Table& table) {
  std::string text;
  size_t count = 0;
  for (const std::string& line : DrawnLines(table)) text.append(count++ == 0 ? "" : "\n").append(line);
  return text;
}

TEST(Table, DefaultStyleWithFooter) {
  Table table{.header = {"Task ID", "Name"},
              .footer = {"Number of Task(s)", 2},
              .row_source = Rows({{"a1", "nightly"}, {"b22", ""}})};
  EXPECT_EQ(Drawn(table),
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
  Table table{.style = TableStyle::kRounded, .header = {"ID", "Size"}, .row_source = Rows({{"x", 12}, {"yy", 3}})};
  EXPECT_EQ(Drawn(table),
            "╭────┬──────╮\n"
            "│ ID │ SIZE │\n"
            "├────┼──────┤\n"
            "│ x  │ 12   │\n"
            "│ yy │ 3    │\n"
            "╰────┴──────╯");
}

TEST(Table, EmptyTableHasOneRuleBetweenHeaderAndFooter) {
  Table with_footer{.header = {"A", "B"}, .footer = {"Count", 0}};
  EXPECT_EQ(Drawn(with_footer),
            "+-------+---+\n"
            "| A     | B |\n"
            "+-------+---+\n"
            "| COUNT | 0 |\n"
            "+-------+---+");
  Table without_footer{.style = TableStyle::kRounded, .header = {"A"}};
  EXPECT_EQ(Drawn(without_footer),
            "╭───╮\n"
            "│ A │\n"
            "╰───╯");
  EXPECT_EQ(Drawn(Table{}), "");
}

TEST(Table, WidthCountsVisibleCharactersOnly) {
  // A coloured cell and a multi-byte text are as wide as what shows.
  Table table{.header = {"Status", "Name"}, .row_source = Rows({{Colored("done", {kGreen}), "Größe"}})};
  EXPECT_EQ(Drawn(table),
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
              .row_source = Rows(
                  {{"データ報告書の夜間コピー", "ok"}, {"Cafe\u0301 re\u0301sume\u0301", "🎉"}, {"plain", "ＡＢ"}})};
  EXPECT_EQ(Drawn(table),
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
  Table table{.header = {Colored("Ok", {kRed})}, .footer = {Colored("all", {kBold})}, .row_source = Rows({{"x"}})};
  const std::string text = Drawn(table);
  EXPECT_NE(text.find("\x1b[31mOK\x1b[0m"), std::string::npos) << text;
  EXPECT_NE(text.find("\x1b[1mALL\x1b[0m"), std::string::npos) << text;
}

TEST(Table, ColumnSettingsMatchHeaderText) {
  auto in_brackets = [](const Value& v) {
    return v.IsAbsent() ? std::string("N/A") : std::string("[").append(PlainText(v)).append("]");
  };
  Table table{.header = {"Status", "Name", "Uptime"},
              .columns = {{.name = "Uptime", .transformer = in_brackets},
                          {.name = "Status",
                           .transformer = [](const Value& v) { return PlainText(v) + "!"; },
                           .hide_header = true},
                          {.name = "Missing"}},
              .row_source = Rows({{"up", "a", 5}, {"down", "b", Value()}, {"dead", "c"}})};
  // The row of two cells leaves Uptime blank, untransformed; an absent value
  // is transformed.
  EXPECT_EQ(Drawn(table),
            "+-------+------+--------+\n"
            "|       | NAME | UPTIME |\n"
            "+-------+------+--------+\n"
            "| up!   | a    | [5]    |\n"
            "| down! | b    | N/A    |\n"
            "| dead! | c    |        |\n"
            "+-------+------+--------+");
}

TEST(Table, RowsWiderThanHeaderGetColumnsOfTheirOwn) {
  Table table{.header = {"A"}, .row_source = Rows({{"1", "2"}})};
  EXPECT_EQ(Drawn(table),
            "+---+---+\n"
            "| A |   |\n"
            "+---+---+\n"
            "| 1 | 2 |\n"
            "+---+---+");
}

// A table with one very long cell pads every line and draws every rule as
// wide as that cell: handed over line by line, no piece holds more than one
// line, and each line is padded to the same width.
TEST(Table, LinesAreHandedOverOneByOne) {
  const std::string long_name(1 << 18, 'n');
  for (TableStyle style : {TableStyle::kDefault, TableStyle::kRounded}) {
    Table table{.style = style,
                .header = {"Id", "Name"},
                .footer = {"N", 2},
                .row_source = Rows({{"1", long_name}, {"2", "b"}})};
    const std::vector<std::string> lines = DrawnLines(table);
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    ASSERT_EQ(lines.size(), 8u);  // three rules, header, two rows, footer, bottom rule
    EXPECT_LT(longest, 3 * long_name.size() + 64);
    const char* bar = style == TableStyle::kDefault ? "|" : "│";
    EXPECT_EQ(lines[3], std::string(bar) + " 1  " + bar + " " + long_name + " " + bar);
    EXPECT_EQ(lines[4], std::string(bar) + " 2  " + bar + " b" + std::string(long_name.size(), ' ') + bar);
  }
  EXPECT_EQ(DrawnLines(Table{}), std::vector<std::string>{""});
}

TEST(Table, ServerTextsInCellsAreShownAsATerminalIsGivenThemAndLineUp) {
  // A text made printable before it became a cell, and one referred to
  // (ShownRef) and drawn through ShownText, show alike.
  for (const auto& c : test::ShownCharacterCases()) {
    const size_t width = std::max<size_t>(c.columns, 4);
    const std::string rule = std::string("+").append(width + 2, '-').append("+");
    const std::string expected = rule + "\n| NAME" + std::string(width - 4, ' ') + " |\n" + rule + "\n| " + c.shown +
                                 std::string(width - c.columns, ' ') + " |\n" + rule;
    EXPECT_EQ(Drawn(Table{.header = {"Name"}, .row_source = Rows({{ShownText(c.text)}})}), expected) << c.name;
    EXPECT_EQ(Drawn(Table{.header = {"Name"}, .row_source = Rows({{ShownRef{c.text}}})}), expected) << c.name;
  }
}

// Rows made as they are drawn are made once to measure and once to draw;
// one referred to (ShownRef) shows as the same text made printable first. A
// source that gives no row leaves the rows' section out.
TEST(Table, RowsFromASourceAreMadeTwiceAndReferredTextsShowAsPrintable) {
  const std::vector<std::string> names = {"nightly", "re\x1b[2Jport", "\xff\xfe", "データ"};
  int made = 0;
  Table source{.header = {"Id", "Name"}, .footer = {"N", 4}, .row_source = [&](const RowSink& sink) {
                 Row row;
                 for (size_t i = 0; i < names.size(); ++i) {
                   row = {i + 1, ShownRef{names[i]}};
                   sink(row);
                   ++made;
                 }
               }};
  std::vector<Row> whole;
  for (size_t i = 0; i < names.size(); ++i) whole.push_back({i + 1, ShownText(names[i])});
  EXPECT_EQ(Drawn(source), Drawn(Table{.header = {"Id", "Name"}, .footer = {"N", 4}, .row_source = Rows(whole)}));
  EXPECT_EQ(made, 8);

  Table none{.header = {"A"}, .row_source = [](const RowSink&) {}};
  EXPECT_EQ(Drawn(none),
            "+---+\n"
            "| A |\n"
            "+---+");
}

}  // namespace
}  // namespace kv::client::formatter
