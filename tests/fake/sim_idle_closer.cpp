#include "tests/fake/sim_idle_closer.h"

#include "tests/fake/sim_accepted_sockets.h"

namespace kvtest {

IdleCloser::IdleCloser(AcceptedSockets& sockets, std::chrono::milliseconds idle)
    : sockets_(sockets), idle_(idle), thread_([this] { Run(); }) {}

IdleCloser::~IdleCloser() { Stop(); }

void IdleCloser::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  woken_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void IdleCloser::Run() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    // A connection that begins to wait later is due later than the time
    // this look gives: sleeping until then misses none.
    const auto next = sockets_.EndWaitingFor(idle_);
    woken_.wait_until(lock, next, [this] { return stopping_; });
  }
}

}  // namespace kvtest
