#include "src/client/formatter/table.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "src/client/output/colors.h"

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

// A cell's display text: the row value's own text when a plain text is shown
// as it is (borrowed, so a long server text is not copied for the table),
// else the text made for it.
struct Cell {
  std::string made;
  const std::string* own = nullptr;
  const std::string& text() const { return own != nullptr ? *own : made; }
};

using Line = std::vector<Cell>;

// Row cells are made twice, once to measure the columns and once to draw
// them, into one reused line: a table holds no second copy of its rows.
void RowLine(const std::vector<Value>& row, const std::vector<const ColumnConfig*>& configs, Line& cells) {
  cells.clear();
  for (size_t i = 0; i < row.size(); ++i) {
    const ColumnConfig* config = i < configs.size() ? configs[i] : nullptr;
    if (config && config->transformer) {
      cells.push_back({config->transformer(row[i])});
    } else if (const auto* text = std::get_if<std::string>(&row[i].data())) {
      cells.push_back({{}, text});
    } else {
      cells.push_back({PlainText(row[i])});
    }
  }
}

// Draws the table one line at a time into one reused buffer and hands each
// line to the sink: a table of a long cell is never held whole.
class Renderer {
 public:
  Renderer(const Box& box, std::vector<size_t> widths, const std::function<void(std::string& line)>& sink)
      : box_(box), widths_(std::move(widths)), sink_(sink) {}

  void Rule(std::string_view left, std::string_view joint, std::string_view right) {
    line_.clear();
    line_ += left;
    for (size_t i = 0; i < widths_.size(); ++i) {
      for (size_t n = 0; n < widths_[i] + 2; ++n) line_ += box_.horizontal;
      line_ += i + 1 < widths_.size() ? joint : right;
    }
    sink_(line_);
  }

  void Cells(const Line& cells) {
    line_.clear();
    line_ += box_.vertical;
    for (size_t i = 0; i < widths_.size(); ++i) {
      const std::string& text = i < cells.size() ? cells[i].text() : kBlank;
      line_ += ' ';
      line_ += text;
      const size_t shown = VisibleWidth(text);
      line_.append(widths_[i] > shown ? widths_[i] - shown + 1 : 1, ' ');
      line_ += box_.vertical;
    }
    sink_(line_);
  }

 private:
  inline static const std::string kBlank;
  const Box& box_;
  std::vector<size_t> widths_;
  const std::function<void(std::string& line)>& sink_;
  std::string line_;
};

}  // namespace

std::string RenderTable(const Table& table) {
  std::string out;
  bool first = true;
  RenderTable(table, [&](std::string& line) {
    if (!first) out += '\n';
    first = false;
    out += line;
  });
  return out;
}

void RenderTable(const Table& table, const std::function<void(std::string& line)>& sink) {
  Line header;
  std::vector<const ColumnConfig*> configs;
  for (const auto& text : table.header) {
    const ColumnConfig* config = ConfigFor(table.columns, text);
    configs.push_back(config);
    header.push_back({config && config->hide_header ? std::string() : UpperOutsideColors(text)});
  }

  Line footer;
  for (const auto& value : table.footer) footer.push_back({UpperOutsideColors(PlainText(value))});

  std::vector<size_t> widths;
  auto widen = [&widths](const Line& line) {
    if (widths.size() < line.size()) widths.resize(line.size(), 0);
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], VisibleWidth(line[i].text()));
  };
  widen(header);
  Line cells;
  for (const auto& row : table.rows) {
    RowLine(row, configs, cells);
    widen(cells);
  }
  widen(footer);
  if (widths.empty()) {
    std::string none;
    sink(none);
    return;
  }

  const Box& box = BoxOf(table.style);
  Renderer out(box, std::move(widths), sink);
  out.Rule(box.top_left, box.top_joint, box.top_right);
  bool section_drawn = false;
  auto separate = [&] {
    if (section_drawn) out.Rule(box.left_joint, box.inner_joint, box.right_joint);
    section_drawn = true;
  };
  if (!header.empty()) {
    separate();
    out.Cells(header);
  }
  if (!table.rows.empty()) {
    separate();
    for (const auto& row : table.rows) {
      RowLine(row, configs, cells);
      out.Cells(cells);
    }
  }
  if (!footer.empty()) {
    separate();
    out.Cells(footer);
  }
  out.Rule(box.bottom_left, box.bottom_joint, box.bottom_right);
}

}  // namespace kv::client::formatter
