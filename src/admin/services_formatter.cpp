#include "src/admin/services_formatter.h"

#include "src/admin/dead_services.h"
#include "src/admin/uptime_text.h"
#include "src/client/formatter/byte_transformer.h"
#include "src/client/output/colors.h"
#include "src/client/output/shown_text.h"

namespace kv::admin {
namespace {

namespace fmt = client::formatter;

constexpr const char* kStatusColumn = "Status";
constexpr const char* kUptimeColumn = "Uptime";
constexpr const char* kMemoryColumn = "Memory";

std::string StatusMark(const fmt::Value& value) {
  const auto* status = std::get_if<std::string>(&value.data());
  if (status && *status == kStatusAlive) return client::Colored("●", {client::kGreen});
  return client::Colored("○", {client::kRed});
}

std::string Uptime(const fmt::Value& value) {
  const auto* seconds = std::get_if<std::int64_t>(&value.data());
  return seconds ? UptimeText(*seconds) : "N/A";
}

std::string Memory(const fmt::Value& value) { return value.IsAbsent() ? "N/A" : fmt::ByteTransformer(value); }

// A figure of the node's stats, absent when the node reports none.
fmt::Value Figure(bool present, std::int64_t value) { return present ? fmt::Value(value) : fmt::Value(); }

}  // namespace

std::vector<fmt::ColumnConfig> ServicesColumnConfigs() {
  return {
      {.name = kStatusColumn, .transformer = StatusMark, .hide_header = true},
      {.name = kUptimeColumn, .transformer = Uptime},
      {.name = kMemoryColumn, .transformer = Memory},
  };
}

sdk::Expected<std::string> ServicesFormatter::JSON() const { return client::OutputJSONList(services_); }

client::formatter::Table ServicesFormatter::MakeTable() const {
  fmt::Table table{.style = fmt::TableStyle::kRounded,
                   .header = {kStatusColumn, "Name", "Version", "Address", kUptimeColumn, kMemoryColumn},
                   .columns = ServicesColumnConfigs()};
  for (const sdk::Service& service : services_) {
    const std::string name = client::ShownText(service.GetName());
    const std::string version = client::ShownText(service.GetVersion());
    const std::vector<sdk::ServiceNode> nodes = service.GetNodes();
    if (nodes.empty()) {
      table.rows.push_back({std::string(kStatusDead), name, version});
      continue;
    }
    for (const sdk::ServiceNode& node : nodes) {
      const sdk::StatsResponse stats = node.GetStats();
      table.rows.push_back({node.GetStatus(), name, version, client::ShownText(node.GetAddress()),
                            Figure(node.HasStats() && stats.HasUptime(), stats.GetUptime()),
                            Figure(node.HasStats() && stats.HasMemory(), stats.GetMemory())});
    }
  }
  return table;
}

}  // namespace kv::admin
