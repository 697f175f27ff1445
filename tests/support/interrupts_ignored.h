// How a script's background job starts: SIGINT and SIGQUIT ignored. For the
// tests of the process harnesses, which must start their programs with both
// at their defaults whatever this process got.
#pragma once

#include <signal.h>

#include <string>

namespace kv::test {

// For as long as it lives, this process ignores SIGINT and SIGQUIT and the
// calling thread blocks them; what was there before is put back after.
class InterruptsIgnored {
 public:
  InterruptsIgnored();
  ~InterruptsIgnored();
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
  sigset_t old_mask_{};
};

// Whether `signal` is in the mask `field` ("SigIgn", "SigBlk") of a copy of
// /proc/<pid>/status; false when the field is missing.
bool SignalInStatus(const std::string& status, const std::string& field, int signal);

}  // namespace kv::test
