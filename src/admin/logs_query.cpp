/*
 * Turns the chosen tags, level and time bounds into filter expressions and sends them in one
 * request for log entries. GetLogs takes the level expression from LevelFilter and the time
 * expression from TimeFilter, and leaves out a filter whose part of the query is unset. Levels are
 * compared in lower case with kLogLevels, whose rising order decides what LevelFilter includes.
 */
#include "src/admin/logs_query.h"

#include <algorithm>

#include "sdk/core/ascii.h"
#include "src/client/filter_expression.h"

namespace kv::admin {

std::string LogLevelList() {
  std::string list = "[";
  for (std::string_view level : kLogLevels) {
    if (list.size() > 1) list += ' ';
    list += level;
  }
  return list + "]";
}

bool IsLogLevel(std::string_view level) { return std::ranges::find(kLogLevels, sdk::AsciiLower(level)) != kLogLevels.end(); }

std::string LevelFilter(std::string_view level) {
  // The list runs from the match to the end of kLogLevels: "ERROR" is found as "error" and gives
  // error and fatal. An unknown name yields end() and so an empty list.
  auto first = std::ranges::find(kLogLevels, sdk::AsciiLower(level));
  return client::FilterExpression(client::kFilterOneOf, std::vector<std::string>(first, kLogLevels.end()));
}

std::optional<std::string> TimeFilter(const std::optional<sdk::DateTime>& since,
                                      const std::optional<sdk::DateTime>& until) {
  if (since && until) {
    return client::FilterExpression(client::kFilterBetween, {since->FormatSeconds(), until->FormatSeconds()});
  }
  if (since) return client::FilterExpression(client::kFilterAfter, {since->FormatSeconds()});
  if (until) return client::FilterExpression(client::kFilterBefore, {until->FormatSeconds()});
  return std::nullopt;
}

sdk::ExecuteResult<sdk::LogCollection> GetLogs(const sdk::LogsApiService& logs, const sdk::Context& ctx,
                                               const LogsQuery& query) {
  sdk::ApiIndexLogsRequest request = logs.IndexLogs(ctx);
  if (query.tags) request = request.Tag(client::FilterExpression(client::kFilterOneOf, *query.tags));
  if (query.level) request = request.Level(LevelFilter(*query.level));
  if (auto time = TimeFilter(query.since, query.until)) request = request.Time(std::move(*time));
  return request.Execute();
}

}  // namespace kv::admin
