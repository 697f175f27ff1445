// A thread for each connection a host of the simulated server serves: a
// kept connection holds its thread while it waits for the next request, so
// a pool of a few threads would let idle connections hold new ones back.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace kvtest {

class ConnectionThreads {
 public:
  ConnectionThreads() = default;
  ~ConnectionThreads() { JoinAll(); }
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  // Runs serve on a thread of its own, with SIGPIPE blocked there: a write
  // to a client that went away fails with EPIPE instead of ending the
  // process. The threads that ended are joined first. When no thread can be
  // made, serve runs on the calling thread.
  void Start(std::function<void()> serve);

  // Waits for every thread started so far.
  void JoinAll();

 private:
  struct Worker {
    std::thread thread;
    bool done = false;  // guarded by mu_
  };

  std::mutex mu_;
  std::list<Worker> workers_;  // guarded by mu_
};

}  // namespace kvtest
