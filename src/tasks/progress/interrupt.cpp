#include "src/tasks/progress/interrupt.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>

namespace kv::tasks {
namespace {

// A signal handler can reach nothing but flags of static storage; they are
// set only while a watch is installed and read by that watch alone.
volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t stopped = 0;

extern "C" void NoteInterrupt(int) { interrupted = 1; }

sigset_t OnlyStop() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  return stop;
}

// Sets the handling of `signal`; whether it was set.
bool Handle(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  return sigaction(signal, &action, nullptr) == 0;
}

// Notes the stop, then stops for real by SIGTSTP's own default action, so
// that the shell sees its job stopped by Ctrl-Z: the signal raised again is
// pending while this handler runs (it blocks SIGTSTP), and unblocking it
// stops the program right here. Once the program goes on (SIGCONT), the
// handler is put back for the next stop, and its return blocks SIGTSTP again
// where it was blocked. Calls the stop came in are restarted (SA_RESTART):
// a stop is no failure of theirs.
extern "C" void NoteStop(int) {
  const int saved_errno = errno;
  stopped = 1;
  Handle(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  const sigset_t stop = OnlyStop();
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  Handle(SIGTSTP, NoteStop, SA_RESTART);
  errno = saved_errno;
}

class SignalWatch final : public Interrupt {
 public:
  // A signal that kv was started with ignored stays ignored (SIGINT for a
  // command a script put in the background or under `trap '' INT`, SIGTSTP
  // under `trap '' TSTP`): the key it would catch is meant for the
  // foreground, not for this run.
  SignalWatch() {
    interrupted = 0;
    stopped = 0;
    if (sigaction(SIGINT, nullptr, &previous_interrupt_) == 0 && previous_interrupt_.sa_handler != SIG_IGN) {
      interrupt_installed_ = Handle(SIGINT, NoteInterrupt);
    }
    if (sigaction(SIGTSTP, nullptr, &previous_stop_) == 0 && previous_stop_.sa_handler != SIG_IGN) {
      stop_installed_ = Handle(SIGTSTP, NoteStop, SA_RESTART);
    }
  }
  // A Ctrl-C noted and not yet handed back is handed back here: whatever
  // the display was doing when it came, it ends kv all the same.
  ~SignalWatch() override {
    if (stop_installed_) sigaction(SIGTSTP, &previous_stop_, nullptr);
    RestoreInterrupt();
  }

  bool Requested() const override { return interrupted != 0; }

  void Reraise() override {
    interrupted = 1;
    RestoreInterrupt();
  }

  bool HoldStop() override {
    if (!stop_installed_) return false;
    const sigset_t stop = OnlyStop();
    pthread_sigmask(SIG_BLOCK, &stop, &unheld_);
    const bool was_stopped = stopped != 0;
    stopped = 0;
    return was_stopped;
  }

  void ReleaseStop() override {
    if (stop_installed_) pthread_sigmask(SIG_SETMASK, &unheld_, nullptr);
  }

 private:
  // Puts the earlier handling of SIGINT back, then hands it a Ctrl-C the
  // watch noted: one that comes once the earlier handling is back reaches
  // it directly, so none is lost between the two.
  void RestoreInterrupt() {
    if (!interrupt_installed_) return;
    sigaction(SIGINT, &previous_interrupt_, nullptr);
    interrupt_installed_ = false;
    if (interrupted != 0) {
      interrupted = 0;
      std::raise(SIGINT);
    }
  }

  struct sigaction previous_interrupt_ {};
  struct sigaction previous_stop_ {};
  bool interrupt_installed_ = false;
  bool stop_installed_ = false;
  // The signal mask from before HoldStop.
  sigset_t unheld_{};
};

}  // namespace

std::unique_ptr<Interrupt> WatchInterrupt() { return std::make_unique<SignalWatch>(); }

}  // namespace kv::tasks
