#include "src/client/formatter/table.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "src/client/output/colors.h"
#include "src/client/output/shown_text.h"

namespace kv::client::formatter {
namespace {

struct Box {
  std::string_view horizontal, vertical;
  std::string_view top_left, top_joint, top_right;
  std::string_view left_joint, inner_joint, right_joint;
  std::string_view bottom_left, bottom_joint, bottom_right;
};

constexpr Box kDefaultBox{"-", "|", "+", "+", "+", "+", "+", "+", "+", "+", "+"};
constexpr Box kRoundedBox{"─", "│", "╭", "┬", "╮", "├", "┼", "┤", "╰", "┴", "╯"};

const Box& BoxOf(TableStyle style) { return style == TableStyle::kRounded ? kRoundedBox : kDefaultBox; }

// ASCII letters in capitals; a control sequence (ESC "[" ... final byte) is
// copied as it is, so "\x1b[0m" keeps its "m".
std::string UpperOutsideColors(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7e)) ++end;
      end = std::min(end + 1, text.size());
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    const char c = text[i++];
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

const ColumnConfig* ConfigFor(const std::vector<ColumnConfig>& configs, std::string_view header) {
  for (const auto& config : configs) {
    if (config.name == header) return &config;
  }
  return nullptr;
}

// A cell's display text: the text made for it, or the row value's own text
// when a plain text is shown as it is, or a server text the value refers to,
// drawn through ShownText. The last two are referred to, so a long text is
// not copied for the table.
struct Cell {
  enum class Kind { kMade, kOwn, kShown };
  Kind kind = Kind::kMade;
  std::string made = {};
  std::string_view own = {};
  std::string_view text() const { return kind == Kind::kMade ? std::string_view(made) : own; }
};

Cell MadeCell(std::string text) { return {.made = std::move(text)}; }

using Line = std::vector<Cell>;

// Row cells are made twice, once to measure the columns and once to draw
// them, into one reused line: a table holds no second copy of its rows.
void RowLine(const Row& row, const std::vector<const ColumnConfig*>& configs, Line& cells) {
  cells.clear();
  for (size_t i = 0; i < row.size(); ++i) {
    const ColumnConfig* config = i < configs.size() ? configs[i] : nullptr;
    if (config && config->transformer) {
      cells.push_back(MadeCell(config->transformer(row[i])));
    } else if (const auto* text = std::get_if<std::string>(&row[i].data())) {
      cells.push_back({.kind = Cell::Kind::kOwn, .own = *text});
    } else if (const auto* shown = std::get_if<ShownRef>(&row[i].data())) {
      cells.push_back({.kind = Cell::Kind::kShown, .own = shown->text});
    } else {
      cells.push_back(MadeCell(PlainText(row[i])));
    }
  }
}

// Hands every row of the table to `take` as a line of cells; gives how many
// there were.
size_t EachRowLine(const Table& table, const std::vector<const ColumnConfig*>& configs,
                   const std::function<void(const Line& cells)>& take) {
  Line cells;
  size_t count = 0;
  const RowSink row_line = [&](const Row& row) {
    RowLine(row, configs, cells);
    take(cells);
    ++count;
  };
  if (table.row_source) table.row_source(row_line);
  return count;
}

// The sizes of cells as drawn: their bytes and their columns on a terminal.
// A server text met again in the same column (a service's name on each of
// its nodes' rows, a long text measured and then drawn) is not measured
// again.
class CellSizes {
 public:
  ShownSize Of(size_t column, const Cell& cell) {
    if (cell.kind != Cell::Kind::kShown) return {cell.text().size(), VisibleWidth(cell.text())};
    if (last_.size() <= column) last_.resize(column + 1);
    Measured& last = last_[column];
    if (cell.own.data() != last.text.data() || cell.own.size() != last.text.size()) {
      last = {cell.own, MeasureShownText(cell.own)};
    }
    return last.size;
  }

 private:
  struct Measured {
    std::string_view text;
    ShownSize size;
  };
  std::vector<Measured> last_;
};

// The columns' widths, each that of its widest cell.
class Widths {
 public:
  explicit Widths(CellSizes& sizes) : sizes_(sizes) {}

  void Widen(const Line& line) {
    if (widths_.size() < line.size()) widths_.resize(line.size(), 0);
    for (size_t i = 0; i < line.size(); ++i) widths_[i] = std::max(widths_[i], sizes_.Of(i, line[i]).columns);
  }
  std::vector<size_t> Take() { return std::move(widths_); }

 private:
  CellSizes& sizes_;
  std::vector<size_t> widths_;
};

// Writes to a stream through a buffer of a bounded size (a long piece goes
// by itself), each line followed by a line break; without `colors`, without
// SGR sequences (no piece ends inside one: a made cell is one piece, and
// shown text holds no escape).
class TableOut final {
 public:
  TableOut(std::ostream& out, bool colors) : out_(out), colors_(colors) { buffer_.reserve(kBuffer); }
  ~TableOut() { Flush(); }
  TableOut(const TableOut&) = delete;
  TableOut& operator=(const TableOut&) = delete;

  void Piece(std::string_view piece) {
    if (buffer_.size() + piece.size() > kBuffer) {
      Flush();
      if (piece.size() > kBuffer) return Write(piece);
    }
    buffer_ += piece;
  }
  void EndLine() { Piece("\n"); }
  // `piece` `count` times, in stretches: a rule or a padding as wide as a
  // long cell is never made whole.
  void Repeat(std::string_view piece, size_t count) {
    constexpr size_t kStretch = 1024;
    if (count <= 8) {
      for (size_t i = 0; i < count; ++i) Piece(piece);
      return;
    }
    std::string stretch;
    stretch.reserve(piece.size() * std::min(count, kStretch));
    for (size_t i = 0; i < std::min(count, kStretch); ++i) stretch += piece;
    for (size_t left = count; left > 0;) {
      const size_t n = std::min(left, kStretch);
      Piece(std::string_view(stretch).substr(0, n * piece.size()));
      left -= n;
    }
  }
  void Flush() {
    Write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr size_t kBuffer = size_t{64} << 10;
  void Write(std::string_view text) {
    if (colors_) {
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    } else {
      WriteWithoutColors(out_, text);
    }
  }
  std::ostream& out_;
  bool colors_;
  std::string buffer_;
};

// Draws the table one line at a time, piece by piece: a table of a long cell
// (padded rows and rules as wide as it) is never held whole, nor one of its
// lines.
class Renderer {
 public:
  Renderer(const Box& box, std::vector<size_t> widths, CellSizes& sizes, TableOut& out)
      : box_(box), widths_(std::move(widths)), sizes_(sizes), out_(out) {}

  void Rule(std::string_view left, std::string_view joint, std::string_view right) {
    out_.Piece(left);
    for (size_t i = 0; i < widths_.size(); ++i) {
      out_.Repeat(box_.horizontal, widths_[i] + 2);
      out_.Piece(i + 1 < widths_.size() ? joint : right);
    }
    out_.EndLine();
  }

  void Cells(const Line& cells) {
    out_.Piece(box_.vertical);
    for (size_t i = 0; i < widths_.size(); ++i) {
      const ShownSize size = i < cells.size() ? sizes_.Of(i, cells[i]) : ShownSize{};
      out_.Piece(" ");
      if (i < cells.size() && cells[i].kind == Cell::Kind::kShown) {
        EachShownPiece(cells[i].own, [this](std::string_view piece) { out_.Piece(piece); });
      } else if (i < cells.size()) {
        out_.Piece(cells[i].text());
      }
      out_.Repeat(" ", Padding(i, size.columns));
      out_.Piece(box_.vertical);
    }
    out_.EndLine();
  }

 private:
  // The blanks after a cell of these columns in column i.
  size_t Padding(size_t i, size_t columns) const { return widths_[i] > columns ? widths_[i] - columns + 1 : 1; }

  const Box& box_;
  std::vector<size_t> widths_;
  CellSizes& sizes_;
  TableOut& out_;
};

void Render(const Table& table, TableOut& out) {
  Line header;
  std::vector<const ColumnConfig*> configs;
  for (const auto& text : table.header) {
    const ColumnConfig* config = ConfigFor(table.columns, text);
    configs.push_back(config);
    header.push_back(MadeCell(config && config->hide_header ? std::string() : UpperOutsideColors(text)));
  }

  Line footer;
  for (const auto& value : table.footer) footer.push_back(MadeCell(UpperOutsideColors(PlainText(value))));

  CellSizes sizes;
  Widths widths(sizes);
  widths.Widen(header);
  const size_t rows = EachRowLine(table, configs, [&widths](const Line& cells) { widths.Widen(cells); });
  widths.Widen(footer);
  std::vector<size_t> column_widths = widths.Take();
  if (column_widths.empty()) {
    out.EndLine();
    return;
  }

  const Box& box = BoxOf(table.style);
  Renderer draw(box, std::move(column_widths), sizes, out);
  draw.Rule(box.top_left, box.top_joint, box.top_right);
  bool section_drawn = false;
  auto separate = [&] {
    if (section_drawn) draw.Rule(box.left_joint, box.inner_joint, box.right_joint);
    section_drawn = true;
  };
  if (!header.empty()) {
    separate();
    draw.Cells(header);
  }
  if (rows > 0) {
    separate();
    EachRowLine(table, configs, [&draw](const Line& cells) { draw.Cells(cells); });
  }
  if (!footer.empty()) {
    separate();
    draw.Cells(footer);
  }
  draw.Rule(box.bottom_left, box.bottom_joint, box.bottom_right);
}

}  // namespace

void WriteTable(std::ostream& out, const Table& table, bool colors) {
  TableOut stream(out, colors);
  Render(table, stream);
}

}  // namespace kv::client::formatter
