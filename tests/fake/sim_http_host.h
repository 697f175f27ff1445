// The HTTP side of the simulated server: listens on loopback, turns each
// request into a SimRequest, and writes back the SimResponse its callback
// gives. Everything about the HTTP library stays inside this unit.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "sdk/core/error.h"
#include "tests/fake/sim_options.h"
#include "tests/fake/sim_request.h"
#include "tests/fake/sim_response.h"

namespace httplib {
class Server;
}

namespace kvtest {

class SimHttpHost {
 public:
  // Called on the server's worker threads, possibly several at once.
  using Callback = std::function<SimResponse(const SimRequest&)>;

  // Binds, starts serving on a thread of its own, and returns once the
  // server accepts connections.
  static sdk::Expected<std::unique_ptr<SimHttpHost>> Listen(const SimServerOptions& options, Callback callback);

  ~SimHttpHost();
  SimHttpHost(const SimHttpHost&) = delete;
  SimHttpHost& operator=(const SimHttpHost&) = delete;

  int Port() const { return port_; }

  // Stops accepting, lets the requests in progress finish, joins. Idempotent.
  void Stop();

 private:
  SimHttpHost() = default;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  int port_ = 0;
};

}  // namespace kvtest
