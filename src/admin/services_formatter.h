// The result of admin status: the server's services, completed with the
// expected ones that are missing, as a table of their nodes.
#pragma once

#include <string>
#include <vector>

#include "sdk/model_service.h"
#include "src/client/output/table_formatter.h"

namespace kv::admin {

// The settings of the "Status", "Uptime" and "Memory" columns: a green "●"
// for STATUS_ALIVE and a red "○" for any other status; the uptime in
// seconds as "1h2m5s" and the memory in bytes as "52.43 MB", each "N/A"
// when the node reports none.
std::vector<client::formatter::ColumnConfig> ServicesColumnConfigs();

class ServicesFormatter final : public client::TableFormatter {
 public:
  explicit ServicesFormatter(std::vector<sdk::Service> services) : services_(std::move(services)) {}

  // Each service's JSON form, each followed by a line break.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override;

 private:
  // A rounded table with the columns Status (header shown blank), Name,
  // Version, Address, Uptime and Memory: one row per node, and for a service
  // without nodes one row of its status (dead), name and version only.
  client::formatter::Table MakeTable() const override;
  // Hands the table's rows to the sink, made one at a time.
  void EachRow(const client::formatter::RowSink& sink) const;
  std::vector<sdk::Service> services_;
};

}  // namespace kv::admin
