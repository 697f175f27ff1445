/*
 * Takes the one-shot failures a test has queued: each call looks for the first entry that fits the
 * request and removes it, so a second failure of the same route needs a second entry.
 */
#include "tests/fake/sim_failures.h"

#include <algorithm>

#include "tests/fake/sim_router.h"

namespace kvtest {
namespace {

// The first entry whose method and path pattern match the request.
template <typename Entry>
typename std::vector<Entry>::iterator FirstMatch(std::vector<Entry>& entries, const SimRequest& request) {
  return std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
    return entry.method == request.method && SimRouter::Matches(entry.path_pattern, request.path);
  });
}

}  // namespace

std::optional<SimResponse> TakeInjectedAnswer(std::vector<InjectedAnswer>& answers, const SimRequest& request) {
  auto it = FirstMatch(answers, request);
  if (it == answers.end()) return std::nullopt;
  SimResponse response{
      .status = it->status, .content_type = "application/json", .body = it->body, .headers = {}, .lost = false, .refused = false};
  // Moved out before the erase destroys the entry, and run after it, so that the callback may
  // itself add to `answers` without upsetting the iterator.
  const std::function<void()> meanwhile = std::move(it->meanwhile);
  answers.erase(it);
  if (meanwhile) meanwhile();
  return response;
}

bool TakeLostAnswer(std::vector<LostAnswer>& lost, const SimRequest& request) {
  auto it = FirstMatch(lost, request);
  if (it == lost.end()) return false;
  lost.erase(it);
  return true;
}

}  // namespace kvtest
