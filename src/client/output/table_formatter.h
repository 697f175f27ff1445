// A result whose text form is a table: the table MakeTable gives, written as
// it is drawn.
#pragma once

#include <string>

#include "src/client/formatter/table.h"
#include "src/client/output/print.h"

namespace kv::client {

class TableFormatter : public Formatter {
 public:
  // The table written as it is drawn (formatter::WriteTable).
  void WriteText(std::ostream& out, bool colors) const final { formatter::WriteTable(out, MakeTable(), colors); }

 protected:
  // The result as a table.
  virtual formatter::Table MakeTable() const = 0;
};

}  // namespace kv::client
