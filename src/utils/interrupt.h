// The interrupt seam: how a long wait learns that the user pressed Ctrl-C,
// and how a display learns that the user stopped the program from the
// terminal (Ctrl-Z) and had it go on (`fg`). The program watches SIGINT and
// SIGTSTP (tasks/progress/interrupt.h); tests pass a fake that says when to
// stop.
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

  // Holds a stop from the terminal back until ReleaseStop, so that it comes
  // between two pieces of output, never in the middle of one; tells whether
  // the program was stopped from the terminal, and went on, since the last
  // call. A watch that does not see such stops says no.
  virtual bool HoldStop() { return false; }
  // Lets a stop held back take effect: the program stops here if one came.
  virtual void ReleaseStop() {}
};

}  // namespace kv
