// The HTTP/1.1 side of the simulated server (plain or over TLS): listens on
// loopback, turns each request into a SimRequest, and writes back the
// SimResponse its callback gives. Everything about the HTTP library stays
// inside this unit.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "sdk/core/error.h"
#include "tests/fake/sim_host.h"
#include "tests/fake/sim_options.h"

namespace httplib {
class Server;
}

namespace kvtest {

class AcceptedSockets;
class IdleCloser;

class SimHttpHost : public SimHost {
 public:
  // Binds, starts serving on a thread of its own, and returns once the
  // server accepts connections. Each connection is served on a thread of
  // its own, numbered by `numbers` as it is accepted (which must outlive
  // the host).
  static sdk::Expected<std::unique_ptr<SimHost>> Listen(const SimServerOptions& options, ConnectionNumbers& numbers,
                                                        Callback callback);

  ~SimHttpHost() override;

  int Port() const override { return port_; }
  void Stop() override;

 private:
  SimHttpHost() = default;

  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<AcceptedSockets> sockets_;
  std::unique_ptr<IdleCloser> idle_closer_;  // with idle_close only
  std::thread thread_;
  std::atomic<bool> done_{false};
  int port_ = 0;
};

}  // namespace kvtest
