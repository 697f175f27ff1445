// What a run has made or set going on the server, by id: the task it
// created, the task whose run it sent, the execution that run started, the
// deferred run it made or ran. A failure that comes after names each of
// them (fields of the run's fatal line), so that a user or a script follows
// the work (`kv task status`) rather than create or run it a second time.
//
// A request that may create or start something is noted before it is sent
// and settled by its answer: a refusal from the server started nothing and
// drops the note; no answer, or one that could not be read (memory that ran
// out, a broken connection), leaves it, since the server may have done the
// work all the same.
#pragma once

#include <string>

#include "sdk/core/error.h"
#include "src/utils/logger.h"

namespace kv::client {

class StartedWork {
 public:
  // A task is about to be created under `name`: until its answer gives its
  // id, a failure names it by its name.
  void SendingTask(std::string name) { task_name_ = std::move(name); }
  // The task this run created; Deleted when it was removed again.
  void Created(std::string task_id) { created_task_ = std::move(task_id); }
  void Deleted() {
    created_task_.clear();
    task_name_.clear();
  }

  // The run of a task, or of a deferred run, is about to be sent.
  void SendingRun(std::string task_id) { run_task_ = std::move(task_id); }
  void SendingDeferredRun(std::string defer_id) { defer_id_ = std::move(defer_id); }
  // The execution the run started; the deferred run `--defer` made.
  void Started(std::string execution_id) { execution_id_ = std::move(execution_id); }
  void Deferred(std::string defer_id) { defer_id_ = std::move(defer_id); }

  // The server refused the request just sent: it made and started nothing.
  void Refused();

  // task_id (or task_name while the id is not known), execution_id and
  // defer_id, those that are known.
  LogFields Fields() const;

 private:
  std::string task_name_;
  std::string created_task_;
  std::string run_task_;
  std::string execution_id_;
  std::string defer_id_;
};

// Whether `error` is the server's refusal of a request (an answer with an
// error status was read): nothing was done.
bool IsRefusal(const sdk::Error& error);

}  // namespace kv::client
