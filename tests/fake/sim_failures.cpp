#include "tests/fake/sim_failures.h"

#include "tests/fake/sim_router.h"

namespace kvtest {

std::optional<SimResponse> TakeInjectedAnswer(std::vector<InjectedAnswer>& answers, const SimRequest& request) {
  for (auto it = answers.begin(); it != answers.end(); ++it) {
    if (it->method != request.method || !SimRouter::Matches(it->path_pattern, request.path)) continue;
    SimResponse response{.status = it->status, .content_type = "application/json", .body = it->body, .headers = {}};
    const std::function<void()> meanwhile = std::move(it->meanwhile);
    answers.erase(it);
    if (meanwhile) meanwhile();
    return response;
  }
  return std::nullopt;
}

}  // namespace kvtest
