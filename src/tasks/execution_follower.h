// Following an execution until it ends, without drawing anything: the read
// is sent once a second until the execution holds a final status bit.
#pragma once

#include "sdk/api_task_executions.h"
#include "src/utils/clock.h"

namespace kv::tasks {

// Failed reads in a row after which following gives up (a minute of a
// server that does not answer); the caller's own read then reports why.
inline constexpr int kMaxFailedReads = 60;

// Waits one second (on `clock`), reads the execution, and repeats until a
// read shows a final status bit or kMaxFailedReads reads in a row failed. A
// failed read is skipped without message. An execution that never ends
// (paused) is followed until the program is interrupted.
void FollowExecution(const sdk::ApiShowTaskExecutionRequest& read, Clock& clock);

}  // namespace kv::tasks
