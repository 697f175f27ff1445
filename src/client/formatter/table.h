// The console table renderer of the text forms:
//
//   +---------+-----------+
//   | TASK ID | TASK NAME |
//   +---------+-----------+
//   | 64ad... | nightly   |
//   +---------+-----------+
//   | NUMBER OF TASK(S) | 1 |   (footer; columns are as wide as their widest cell)
//   +---------+-----------+
//
// A border, lines between columns, a line under the header and one above the
// footer, none between rows; one blank of padding on each side of a cell,
// texts aligned left. Header and footer texts are shown in capital letters,
// row texts as they are. Each column is as wide as its widest cell, counted
// in visible characters (colour sequences do not count). The rendered table
// ends without a line break.
//
// Cells are Values: a column setting, matched to its column by the header
// text, turns a row's value into its display text; without one a value shows
// its plain text. Server texts must be made printable before they become
// cells, as ShownText or as a ShownRef drawn through it: the renderer keeps
// colour sequences, so it cannot clean a plain text.
//
// Rows are made as they are drawn (`row_source`), so that a long list costs
// the table one row, whose cells refer to the list's own texts; lines are
// handed over as they are drawn.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "src/client/formatter/value.h"

namespace kv::client::formatter {

enum class TableStyle {
  kDefault,  // "+" corners and joints, "-" and "|"
  kRounded,  // "╭╮╰╯" corners, "─" and "│", "┬┴├┤┼" joints
};

// How one column shows its row cells.
struct ColumnConfig {
  // The header text of the column this setting applies to.
  std::string name = {};
  // The display text of a row cell; the plain text when empty. A cell that a
  // row leaves out (a row shorter than the header) stays blank and is not
  // transformed. It is called twice per cell (to measure, to draw) and must
  // give the same text both times.
  ValueTransformer transformer = {};
  // The header cell is drawn blank (the column keeps its setting's name).
  bool hide_header = false;
};

// One row's cells.
using Row = std::vector<Value>;
// Receives the rows of a table one at a time.
using RowSink = std::function<void(const Row& row)>;

struct Table {
  TableStyle style = TableStyle::kDefault;
  std::vector<std::string> header = {};
  // No footer line when empty. Footer cells show their plain text.
  std::vector<Value> footer = {};
  std::vector<ColumnConfig> columns = {};
  // The rows, made as they are drawn: hands each row to the sink in order,
  // and must hand the same rows each time, for it is called twice (to
  // measure the columns, then to draw them). What its rows refer to must
  // outlive the table.
  std::function<void(const RowSink& sink)> row_source = {};
};

// The table written to `out` as it is drawn, each line followed by a line
// break, nothing of it held beyond a small buffer (a table with a very long
// cell, padded rows and rules as wide as it, is never held whole); without
// `colors`, without its SGR sequences. A section left empty (no header, no
// rows, no footer) is left out with its rule, so an empty table with a
// footer has one rule between header and footer. An empty table gives one
// empty line.
void WriteTable(std::ostream& out, const Table& table, bool colors);

}  // namespace kv::client::formatter
