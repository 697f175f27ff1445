/*
 * Switches SIGINT and SIGQUIT to ignored and blocked for a scope, and reads signal masks out of a
 * process status text.
 */
#include "tests/support/interrupts_ignored.h"

#include <cstdlib>

namespace kv::test {

InterruptsIgnored::InterruptsIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int_);
  sigaction(SIGQUIT, &ignore, &old_quit_);
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGINT);
  sigaddset(&both, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &both, &old_mask_);
}

InterruptsIgnored::~InterruptsIgnored() {
  // The mask goes back while both signals are still ignored, so one left pending is discarded
  // instead of reaching the restored action.
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  sigaction(SIGQUIT, &old_quit_, nullptr);
  sigaction(SIGINT, &old_int_, nullptr);
}

bool SignalInStatus(const std::string& status, const std::string& field, int signal) {
  const size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return false;
  // The mask is in hexadecimal, signal n at bit n - 1.
  const unsigned long long mask = std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
  return ((mask >> (signal - 1)) & 1) != 0;
}

}  // namespace kv::test
