#include "src/utils/thread_start.h"

#include <pthread.h>

#include <csignal>

namespace kv {

std::thread StartThread(std::function<void()> work) {
  // The new thread takes the signal mask of the thread that starts it: block
  // SIGTSTP for the start, then put the mask back, whatever the start did.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  const bool blocked = pthread_sigmask(SIG_BLOCK, &stop, &before) == 0;
  struct Restore {
    bool blocked;
    const sigset_t& before;
    ~Restore() {
      if (blocked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
  } restore{blocked, before};
  return std::thread(std::move(work));
}

std::string ThreadRefused(const std::string& reason) {
  return "the system refused a new thread (" + reason + "): a limit on processes or memory is reached";
}

}  // namespace kv
