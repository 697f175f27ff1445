// The interrupt seam: how a long wait learns that the user pressed Ctrl-C.
// The program watches SIGINT (tasks/progress/interrupt.h); tests pass a fake
// that says when to stop.
#pragma once

namespace kv {

class Interrupt {
 public:
  virtual ~Interrupt() = default;
  // Whether the user asked to stop since the watch began.
  virtual bool Requested() const = 0;
  // Restores the handling that was in place before and delivers the signal
  // again.
  virtual void Reraise() = 0;
};

}  // namespace kv
