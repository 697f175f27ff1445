// One whole run of kv inside the test program: its arguments, an environment
// of the test's choosing and, optionally, a clock the test drives.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kv {
class Clock;
}

namespace kv::test {

struct KvRunResult {
  int status = 0;
  std::string out;
  std::string err;
};

struct KvTerminal {
  bool out = false;  // standard output is a terminal
  bool err = false;  // standard error is a terminal
};

// Runs kv (named "kv") with `args`, without its program name. `env` is the
// whole environment the run sees (HOME too). No clock: the system clock.
KvRunResult RunKvInProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                           std::shared_ptr<kv::Clock> clock = nullptr, KvTerminal terminal = {});

}  // namespace kv::test
