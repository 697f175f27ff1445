#include "src/tasks/formatters/defer_formatter.h"

#include <sstream>

#include "sdk/core/json_writer.h"
#include "src/client/output/shown_text.h"
#include "src/client/output/write_val.h"

namespace kv::tasks {

sdk::Expected<std::string> DeferFormatter::JSON() const {
  sdk::JsonWriter w;
  w.BeginObject();
  w.Key("defer_id");
  w.String(id_);
  w.EndObject();
  if (!w.Ok()) return sdk::Unexpected(*w.Error());
  return w.Take() + '\n';
}

std::string DeferFormatter::String() const {
  std::ostringstream out;
  client::WriteVal(out, "Defer ID", client::ShownText(id_));
  return std::move(out).str();
}

}  // namespace kv::tasks
