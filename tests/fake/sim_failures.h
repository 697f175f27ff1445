// Failures injected by a test: the next request of a route is answered with a
// given status and body in place of the route's own answer, or its answer is
// lost on the way back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/fake/sim_request.h"
#include "tests/fake/sim_response.h"

namespace kvtest {

struct InjectedAnswer {
  std::string method;
  // A path pattern of the router ("{}" matches one segment).
  std::string path_pattern;
  int status = 500;
  // Sent as application/json.
  std::string body;
  // Run as the answer is taken, before it is sent: what a test has happen
  // while the program waits for it (another run's change, say).
  std::function<void()> meanwhile = {};
};

// A request whose answer is to be lost once it is made, or that is to be
// refused unread.
struct LostAnswer {
  std::string method;
  // A path pattern of the router ("{}" matches one segment).
  std::string path_pattern;
};

// The first injected answer whose method and pattern match the request,
// removed from the list; none when no injected answer matches.
std::optional<SimResponse> TakeInjectedAnswer(std::vector<InjectedAnswer>& answers, const SimRequest& request);

// Whether a lost answer (or a refusal) matches the request; the first that
// does is removed from the list.
bool TakeLostAnswer(std::vector<LostAnswer>& lost, const SimRequest& request);

}  // namespace kvtest
