// One whole run of kv inside the test program: its arguments, an environment
// of the test's choosing and, optionally, a clock the test drives and HTTP
// clients of the test's making.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/utils/seams.h"

namespace kv::test {

struct KvRunResult {
  int status = 0;
  std::string out;
  std::string err;
};

struct KvTerminal {
  bool out = false;  // standard output is a terminal
  bool err = false;  // standard error is a terminal
  // Every write to standard output fails with this errno value; 0: none do.
  int out_error = 0;
  // Every write to standard error fails, as when it is closed.
  bool err_closed = false;
};

// Runs kv (named "kv") with `args`, without its program name. `env` is the
// whole environment the run sees (HOME too). No clock: the system clock. No
// HTTP client maker: libcurl clients, as the program makes them. The other
// seams are the program's, changed by `adjust` when it is given.
KvRunResult RunKvInProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                           std::shared_ptr<kv::Clock> clock = nullptr, KvTerminal terminal = {},
                           HttpClientMaker make_http_client = nullptr,
                           const std::function<void(Seams&)>& adjust = nullptr);

// The last line of a run's standard error (its fatal line, when it ended
// with one), without its line break.
std::string LastLine(const std::string& err);

}  // namespace kv::test
