// The execution that task status and task processed work on: their argument
// is a task id (its last execution) or an execution id.
#pragma once

#include <expected>
#include <string>

#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/client/connection/sdk_client.h"

namespace kv::tasks {

struct ExecTarget {
  std::string execution_id;
  client::SDKClient connection;
};

// The first argument is required (the usage failure "Required EXECUTIONID
// or TASKID not set", before connecting). After connecting, a task of that
// id gives the id of its last execution (the usage failure "Task has no last
// execution" when it has none or the last execution has no id); when the
// server answers the task lookup with 404 (no such task), the argument is
// the execution id. Any other failure of the lookup (another error answer,
// a transport failure, an answer that cannot be read or passes its bound,
// memory that ran out) ends the run with that error, the server's own
// message when it sent one: no execution is asked for.
std::expected<ExecTarget, cli::Failure> GetExecID(cli::Context& context);

}  // namespace kv::tasks
