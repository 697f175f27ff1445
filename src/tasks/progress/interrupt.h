// Ctrl-C while the live display runs. The signal handler only notes the
// signal; the display sees it within a tenth of a second, stops its reads,
// ends its frame, and then hands the signal back so that kv ends by it (a
// shell loop around kv stops too). Nothing is sent to the server.
#pragma once

#include <memory>

namespace kv::tasks {

class Interrupt {
 public:
  virtual ~Interrupt() = default;
  // Whether the user asked to stop since the watch began.
  virtual bool Requested() const = 0;
  // Restores the handling that was in place before and delivers the signal
  // again.
  virtual void Reraise() = 0;
};

// Watches SIGINT for as long as the object lives; the earlier handling comes
// back when it ends.
std::unique_ptr<Interrupt> WatchInterrupt();

}  // namespace kv::tasks
