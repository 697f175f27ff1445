/*
 * Polls an execution once a second until it ends or reads keep failing.
 */
#include "src/tasks/execution_follower.h"

#include <chrono>

#include "src/tasks/task_status.h"

namespace kv::tasks {

void FollowExecution(const sdk::ApiShowTaskExecutionRequest& read, Clock& clock) {
  int failed_in_a_row = 0;
  while (failed_in_a_row < kMaxFailedReads) {
    clock.Sleep(std::chrono::seconds(1));
    auto answer = read.Execute();
    if (answer.error) {
      ++failed_in_a_row;
      continue;
    }
    // Only consecutive failures count: after 59 failures, one good read allows 60 more.
    failed_in_a_row = 0;
    if (IsFinalStatus(answer.result.GetProgress())) return;
  }
}

}  // namespace kv::tasks
