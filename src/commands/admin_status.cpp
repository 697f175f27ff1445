#include "src/commands/admin_status.h"

#include "sdk/api_systems.h"
#include "src/admin/dead_services.h"
#include "src/admin/services_formatter.h"
#include "src/client/action.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/output/print.h"

namespace kv::commands {

std::optional<cli::Failure> AdminStatus(cli::Context& context, client::RunState& run) {
  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();
  auto answer = connection->Api<sdk::SystemsApiService>().IndexServices(connection->ctx).Execute();
  if (answer.error) return cli::Failure::Message("Can't list services: " + answer.error->Text());

  admin::ServicesFormatter services(admin::AddDeadServices(answer.result.GetServices()));
  if (auto error = client::Print(context.console(), run.seams->env, run.json, services)) {
    return client::Fatal(run, "Can't marshal services into JSON", *error);
  }
  return {};
}

}  // namespace kv::commands
