// A result whose text form is a table: the table MakeTable gives, drawn whole
// by String or handed over line by line by StringLines.
#pragma once

#include <string>

#include "src/client/formatter/table.h"
#include "src/client/output/print.h"

namespace kv::client {

class TableFormatter : public Formatter {
 public:
  std::string String() const final { return formatter::RenderTable(MakeTable()); }
  void StringLines(const TextLineSink& sink) const final { formatter::RenderTable(MakeTable(), sink); }
  // The table written as it is drawn (formatter::WriteTable).
  void WriteText(std::ostream& out, bool colors) const final { formatter::WriteTable(out, MakeTable(), colors); }

 protected:
  // The result as a table.
  virtual formatter::Table MakeTable() const = 0;
};

}  // namespace kv::client
