/*
 * Presents a list of services as JSON or as a table with a row for each node. MakeTable supplies
 * the header, the column settings and a row source; the rows come from EachRow when that source is
 * called, and carry raw values that StatusMark, Uptime and Memory turn into text. The rows refer
 * to texts held in services_, so the services must stay in place while rows are in use.
 */
#include "src/admin/services_formatter.h"

#include "src/admin/dead_services.h"
#include "src/admin/uptime_text.h"
#include "src/client/formatter/byte_transformer.h"
#include "src/client/output/colors.h"
#include "src/client/take_field.h"

namespace kv::admin {
namespace {

namespace fmt = client::formatter;

// Shared by the header and the column settings, so that both use the same spelling.
constexpr const char* kStatusColumn = "Status";
constexpr const char* kUptimeColumn = "Uptime";
constexpr const char* kMemoryColumn = "Memory";

std::string StatusMark(const fmt::Value& value) {
  const auto* status = std::get_if<fmt::ShownRef>(&value.data());
  if (status && status->text == kStatusAlive) return client::Colored("●", {client::kGreen});
  return client::Colored("○", {client::kRed});
}

std::string Uptime(const fmt::Value& value) {
  const auto* seconds = std::get_if<std::int64_t>(&value.data());
  return seconds ? UptimeText(*seconds) : "N/A";
}

std::string Memory(const fmt::Value& value) { return value.IsAbsent() ? "N/A" : fmt::ByteTransformer(value); }

// A figure of the node's stats, absent when the node reports none.
fmt::Value Figure(const std::int64_t* value) { return value != nullptr ? fmt::Value(*value) : fmt::Value(); }

}  // namespace

std::vector<fmt::ColumnConfig> ServicesColumnConfigs() {
  return {
      {.name = kStatusColumn, .transformer = StatusMark, .hide_header = true},
      {.name = kUptimeColumn, .transformer = Uptime},
      {.name = kMemoryColumn, .transformer = Memory},
  };
}

sdk::Status ServicesFormatter::WriteJSON(const sdk::JsonTextSink& sink) const {
  return client::WriteJSONList(services_, JSONIndent(), sink);
}

// The row source captures this, so the formatter must outlive the table.
client::formatter::Table ServicesFormatter::MakeTable() const {
  return {.style = fmt::TableStyle::kRounded,
          .header = {kStatusColumn, "Name", "Version", "Address", kUptimeColumn, kMemoryColumn},
          .columns = ServicesColumnConfigs(),
          .row_source = [this](const fmt::RowSink& sink) { EachRow(sink); }};
}

// The rows refer to the services' texts: a service's name is not copied into
// each of its nodes' rows.
void ServicesFormatter::EachRow(const fmt::RowSink& sink) const {
  // One row object serves the whole table: it is overwritten after each call of the sink.
  fmt::Row row;
  for (const sdk::Service& service : services_) {
    const fmt::Value name = fmt::ShownRef{client::FieldText(service.GetNameOk())};
    const fmt::Value version = fmt::ShownRef{client::FieldText(service.GetVersionOk())};
    const std::vector<sdk::ServiceNode>* nodes = service.GetNodesOk().first;
    if (nodes == nullptr || nodes->empty()) {
      // Three cells for six columns: address, uptime and memory are left out.
      row = {fmt::ShownRef{kStatusDead}, name, version};
      sink(row);
      continue;
    }
    for (const sdk::ServiceNode& node : *nodes) {
      // Without stats both figures become absent values, which the transformers show as "N/A".
      const sdk::StatsResponse* stats = node.GetStatsOk().first;
      row = {fmt::ShownRef{client::FieldText(node.GetStatusOk())},
             name,
             version,
             fmt::ShownRef{client::FieldText(node.GetAddressOk())},
             Figure(stats != nullptr ? stats->GetUptimeOk().first : nullptr),
             Figure(stats != nullptr ? stats->GetMemoryOk().first : nullptr)};
      sink(row);
    }
  }
}

}  // namespace kv::admin
