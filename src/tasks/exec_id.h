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
// task lookup fails, for any reason but memory running out (which ends the
// run with that error), the argument is the execution id.
std::expected<ExecTarget, cli::Failure> GetExecID(cli::Context& context);

}  // namespace kv::tasks
