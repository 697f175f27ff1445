// The HTTP/1.1 host's end of idle connections: a thread that wakes when the
// first tracked connection may have waited the idle time for a request and
// has AcceptedSockets end those that did, until stopped. The HTTP library's
// own keep-alive time counts whole seconds only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kvtest {

class AcceptedSockets;

class IdleCloser {
 public:
  // Starts the thread; throws std::system_error when it cannot.
  IdleCloser(AcceptedSockets& sockets, std::chrono::milliseconds idle);
  ~IdleCloser();
  IdleCloser(const IdleCloser&) = delete;
  IdleCloser& operator=(const IdleCloser&) = delete;

  // Ends the thread and joins it. Idempotent.
  void Stop();

 private:
  void Run();

  AcceptedSockets& sockets_;
  const std::chrono::milliseconds idle_;
  std::mutex mu_;
  std::condition_variable woken_;
  bool stopping_ = false;  // guarded by mu_
  std::thread thread_;
};

}  // namespace kvtest
