#include "src/commands/admin_logs.h"

#include "sdk/core/date_time.h"
#include "src/admin/logs_formatter.h"
#include "src/admin/logs_query.h"
#include "src/client/action.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/take_field.h"

namespace kv::commands {
namespace {

std::optional<sdk::DateTime> GivenTime(const cli::Context& context, cli::Flag<sdk::DateTime> option) {
  if (!context.IsSet(option)) return std::nullopt;
  return context.Get(option);
}

// The query of the options given on this run.
admin::LogsQuery QueryOf(const cli::Context& context) {
  admin::LogsQuery query;
  if (context.IsSet(flag::kTag)) query.tags = context.Get(flag::kTag);
  if (context.IsSet(flag::kLevel)) query.level = context.Get(flag::kLevel);
  query.since = GivenTime(context, flag::kSince);
  query.until = GivenTime(context, flag::kUntil);
  return query;
}

}  // namespace

std::optional<cli::Failure> AdminLogs(cli::Context& context, client::RunState& run) {
  const admin::LogsQuery query = QueryOf(context);
  // A level that names none is still sent (the server then matches no
  // entry), but the user learns why the answer is empty.
  if (query.level && !admin::IsLogLevel(*query.level)) {
    run.seams->logger.Warning("Unknown log level, no entry will match; the levels are " + admin::LogLevelList(),
                              {{"value", *query.level}});
  }

  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();
  auto answer = admin::GetLogs(connection->Api<sdk::LogsApiService>(), connection->ctx, query);
  if (answer.error) return cli::Failure::Message("Can't list logs: " + answer.error->Text());
  answer.response.reset();  // the answer's bytes are let go before its records are shown

  return client::PrintResult(context, run, admin::LogsFormatter(client::TakeField(answer.result.GetLogsOk())),
                             "Can't marshal log into JSON");
}

}  // namespace kv::commands
