#include "src/tasks/formatters/defer_formatter.h"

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

void DeferFormatter::WriteText(std::ostream& out, bool colors) const {
  client::WriteVal(out, "Defer ID", client::ShownText(id_), {}, colors);
  out << '\n';
}

}  // namespace kv::tasks
