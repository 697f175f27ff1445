// A result whose text form is a table: the table MakeTable gives, handed over
// line by line.
#pragma once

#include <string>

#include "src/client/formatter/table.h"
#include "src/client/output/print.h"

namespace kv::client {

class TableFormatter : public LinesFormatter {
 public:
  void StringLines(const TextLineSink& sink) const final { formatter::RenderTable(MakeTable(), sink); }

 protected:
  // The result as a table.
  virtual formatter::Table MakeTable() const = 0;
};

}  // namespace kv::client
