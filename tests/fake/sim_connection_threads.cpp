/*
 * Serves connections on threads kept in a mutex-guarded list; each start joins those that have
 * ended, and JoinAll takes over the rest.
 */
#include "tests/fake/sim_connection_threads.h"

#include <system_error>
#include <utility>

#include <pthread.h>
#include <signal.h>

namespace kvtest {
namespace {

// The signal a socket's write raises goes to the writing thread.
void BlockBrokenPipe() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

}  // namespace

void ConnectionThreads::Start(std::function<void()> serve) {
  std::unique_lock lock(mu_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      // The worker sets done as its last step under mu_, so this join is brief.
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  Worker& worker = workers_.emplace_back();
  try {
    worker.thread = std::thread([this, &worker, serve] {
      BlockBrokenPipe();
      serve();
      std::lock_guard done_lock(mu_);
      worker.done = true;
    });
  } catch (const std::system_error&) {
    workers_.pop_back();
    // Released first, so that serving here does not block other starts.
    lock.unlock();
    serve();
  }
}

void ConnectionThreads::JoinAll() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mu_);
    // Joining under mu_ would deadlock, since a worker locks it to set done. Splicing keeps the
    // workers' references valid.
    workers.splice(workers.end(), workers_);
  }
  for (Worker& worker : workers) worker.thread.join();
}

}  // namespace kvtest
