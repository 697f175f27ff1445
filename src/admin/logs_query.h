// The log query of admin logs: which entries to ask the server for, as
// filter expressions on the query keys "tag", "level" and "time".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/api_logs.h"
#include "sdk/core/date_time.h"

namespace kv::admin {

// The levels of the server's log, in rising order.
inline constexpr std::array<std::string_view, 6> kLogLevels = {"trace", "debug", "info", "warn", "error", "fatal"};

// "[trace debug info warn error fatal]".
std::string LogLevelList();

// Each filter is sent only when it is set.
struct LogsQuery {
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> level;
  std::optional<sdk::DateTime> since;
  std::optional<sdk::DateTime> until;
};

// Whether `level` (any letter case) names one of kLogLevels.
bool IsLogLevel(std::string_view level);

// "><" followed by the level (any letter case) and every later one, joined
// by "|": "warn" gives "><warn|error|fatal". A text that names no level gives
// "><" alone.
std::string LevelFilter(std::string_view level);

// "<>since|until", ">since" or "<until", each time in RFC 3339 with whole
// seconds and its offset; nullopt when neither is given.
std::optional<std::string> TimeFilter(const std::optional<sdk::DateTime>& since,
                                      const std::optional<sdk::DateTime>& until);

// Sends the query (GET /logs): no limit, offset, message or host name, so
// the server's own paging applies.
sdk::ExecuteResult<sdk::LogCollection> GetLogs(const sdk::LogsApiService& logs, const sdk::Context& ctx,
                                               const LogsQuery& query);

}  // namespace kv::admin
