/*
 * Asks the server for its services, completes the list with AddDeadServices and prints it. A
 * failed connection or call ends the action before anything is printed.
 */
#include "src/commands/admin_status.h"

#include "sdk/api_systems.h"
#include "src/admin/dead_services.h"
#include "src/admin/services_formatter.h"
#include "src/client/action.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/server_error.h"
#include "src/client/take_field.h"

namespace kv::commands {

std::optional<cli::Failure> AdminStatus(cli::Context& context, client::RunState& run) {
  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();
  auto answer = connection->Api<sdk::SystemsApiService>().IndexServices(connection->ctx).Execute();
  // WithAnswerStatus puts the status line in front when an error answer's body could not be read.
  if (answer.error)
    return cli::Failure::Message("Can't list services: " + client::WithAnswerStatus(*answer.error).Text());
  answer.response.reset();  // the answer's bytes are let go before its records are shown

  // TakeField moves the list out of the answer, so the answer's result must not be read for
  // services after this. An answer without the field counts as an empty list, which
  // AddDeadServices still completes.
  admin::ServicesFormatter services(admin::AddDeadServices(client::TakeField(answer.result.GetServicesOk())));
  return client::PrintResult(context, run, services, "Can't marshal services into JSON");
}

}  // namespace kv::commands
