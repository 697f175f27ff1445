// The simulated server's table of routes: method and path pattern to handler.
// Each area of the server (auth, storage, tasks, ...) adds its routes once,
// before the server starts; the table is only read afterwards.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fake/sim_request.h"
#include "tests/fake/sim_response.h"

namespace kvtest {

// The path segments a pattern's "{}" placeholders matched, in order, still
// percent-encoded as they came on the wire.
using PathParams = std::vector<std::string>;

class SimRouter {
 public:
  using Handler = std::function<SimResponse(const SimRequest&, const PathParams&)>;

  // pattern is a path whose segments are literal or "{}" (any one non-empty
  // segment), e.g. "/api/v2/tasks/{}/executions".
  void Add(std::string method, std::string pattern, Handler handler);

  // Runs the handler of the first route that matches the request's method
  // and raw path (HEAD is served by GET routes); a request no route takes is
  // answered 404 with the server's message record.
  SimResponse Dispatch(const SimRequest& request) const;

  // Whether a raw path matches a pattern of the form Add takes.
  static bool Matches(std::string_view pattern, std::string_view path);

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace kvtest
