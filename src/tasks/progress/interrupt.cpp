#include "src/tasks/progress/interrupt.h"

#include <csignal>

namespace kv::tasks {
namespace {

// A signal handler can reach nothing but a flag of static storage; it is
// set only while a watch is installed and read by that watch alone.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void NoteInterrupt(int) { interrupted = 1; }

class SigintWatch final : public Interrupt {
 public:
  // A SIGINT that kv was started with ignored (a command a script put in
  // the background, or under `trap '' INT`) stays ignored: the Ctrl-C it
  // would catch is meant for the foreground, not for this run.
  SigintWatch() {
    interrupted = 0;
    if (sigaction(SIGINT, nullptr, &previous_) != 0 || previous_.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGINT, &action, nullptr) == 0;
  }
  ~SigintWatch() override { Restore(); }

  bool Requested() const override { return interrupted != 0; }

  void Reraise() override {
    Restore();
    std::raise(SIGINT);
  }

 private:
  void Restore() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
    installed_ = false;
  }

  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace

std::unique_ptr<Interrupt> WatchInterrupt() { return std::make_unique<SigintWatch>(); }

}  // namespace kv::tasks
