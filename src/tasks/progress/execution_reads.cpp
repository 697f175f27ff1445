#include "src/tasks/progress/execution_reads.h"

#include "src/client/server_error.h"
#include "src/client/take_field.h"

namespace kv::tasks {
namespace {

// Whether the call failed for memory it could not have: the transport says
// so in its own words, after the request it names (`GET "<address>": out of
// memory`), as a plain error. A server's message is an error of the answer,
// whatever it says.
bool RanOutOfMemory(const sdk::Error& error) {
  return !error.IsAPIError() && error.Text().ends_with("\": out of memory");
}

template <class T>
ReadAnswer<T> Answer(T result, const sdk::Status& error, const std::shared_ptr<sdk::HttpResponse>& response) {
  if (!error) return result;
  return std::unexpected(ReadFailure{.message = client::GetGenericOpenAPIError(*error).Text(),
                                     .status = response ? response->StatusCode : 0,
                                     .out_of_memory = RanOutOfMemory(*error)});
}

}  // namespace

ProgressReads ExecutionProgressReads(sdk::TaskExecutionsApiService service, std::string execution_id,
                                     std::optional<NodeFilter> nodes) {
  ProgressReads reads;
  reads.execution = [service, execution_id](const sdk::Context& ctx) {
    auto answer = service.ShowTaskExecution(ctx, execution_id).Execute();
    return Answer(std::move(answer.result), answer.error, answer.response);
  };
  if (nodes) {
    reads.nodes = [service, execution_id, filter = *nodes](const sdk::Context& ctx) {
      auto answer = ProcessedNodesRequest(service, ctx, execution_id, filter).Execute();
      return Answer(client::TakeField(answer.result.GetTaskNodesOk()), answer.error, answer.response);
    };
  }
  return reads;
}

}  // namespace kv::tasks
