/*
 * Shows the id of a deferred run as a JSON object or a labelled line.
 */
#include "src/tasks/formatters/defer_formatter.h"

#include "sdk/core/json_writer.h"
#include "src/client/output/shown_text.h"
#include "src/client/output/write_val.h"

namespace kv::tasks {

sdk::Status DeferFormatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  return client::WriteCheckedJSON(JSONIndent(), sink, [this](sdk::JsonWriter& w) {
    w.BeginObject();
    w.Key("defer_id");
    w.String(id_);
    w.EndObject();
    w.Between("\n");
  });
}

void DeferFormatter::WriteText(std::ostream& out, bool colors) const {
  // The text form passes the id through ShownText, while the JSON form hands it to the writer
  // unchanged.
  client::WriteVal(out, "Defer ID", client::ShownText(id_), {}, colors);
  out << '\n';
}

}  // namespace kv::tasks
