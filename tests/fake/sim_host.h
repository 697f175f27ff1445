// What the simulated server needs of the unit that speaks HTTP for it: a
// port it listens on, and a stop. Each host turns every request into a
// SimRequest, with the number of its connection, and sends back the
// SimResponse of one callback; the HTTP libraries stay inside the hosts'
// units.
#pragma once

#include <atomic>
#include <functional>

#include "tests/fake/sim_request.h"
#include "tests/fake/sim_response.h"

namespace kvtest {

// Numbers a server's connections in the order its hosts accept them: 0 for
// the first, over every host the server starts. The hosts write the number
// into each request (SimRequest::connection).
class ConnectionNumbers {
 public:
  int Next() { return next_.fetch_add(1); }

 private:
  std::atomic<int> next_{0};
};

class SimHost {
 public:
  // Called on the host's threads, possibly several at once.
  using Callback = std::function<SimResponse(const SimRequest&)>;

  virtual ~SimHost() = default;

  virtual int Port() const = 0;
  // Stops accepting, lets the requests in progress finish, ends the
  // connections that wait for a request at once (one whose request is on
  // its way just then may go unanswered), joins. Idempotent.
  virtual void Stop() = 0;
};

}  // namespace kvtest
