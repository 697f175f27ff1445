#include "src/client/started_work.h"

namespace kv::client {

void StartedWork::Refused() {
  if (created_task_.empty()) task_name_.clear();
  run_task_.clear();
  if (execution_id_.empty()) defer_id_.clear();
}

LogFields StartedWork::Fields() const {
  LogFields fields;
  const std::string& task = created_task_.empty() ? run_task_ : created_task_;
  if (!task.empty()) {
    fields["task_id"] = task;
  } else if (!task_name_.empty()) {
    fields["task_name"] = task_name_;
  }
  if (!execution_id_.empty()) fields["execution_id"] = execution_id_;
  if (!defer_id_.empty()) fields["defer_id"] = defer_id_;
  return fields;
}

bool IsRefusal(const sdk::Error& error) {
  // A 5xx answer may come after the server did part of the work, or from a
  // proxy in front of a server that did it all: only a 3xx or 4xx refusal
  // is sure to have done nothing.
  const sdk::GenericOpenAPIError* answer = error.AsAPIError();
  return answer != nullptr && !error.IsOutOfMemory() && answer->StatusCode() >= 300 && answer->StatusCode() < 500;
}

}  // namespace kv::client
