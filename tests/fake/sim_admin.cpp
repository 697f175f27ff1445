// Administration area of the simulated server. The log query keeps the
// entries its level, tag and time filters let through.
#include "tests/fake/sim_admin.h"

#include <map>
#include <string_view>
#include <utility>

#include "tests/fake/sim_filter.h"
#include "tests/fake/sim_form.h"
#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

SimResponse FailureResponse(const SimFailure& failure) {
  SimResponse response;
  response.status = failure.status;
  response.content_type = failure.content_type;
  response.body = failure.body;
  return response;
}

// Whether a log entry passes the filters of the query keys "level", "tag"
// and "time". A filter applies to the entries that carry its field: an entry
// seeded without it passes.
bool PassesLogFilters(const nlohmann::json& entry, const std::map<std::string, std::string>& query) {
  // The filters combine as "and", so the first one that rejects the entry settles the answer.
  for (const char* key : {"level", "tag", "time"}) {
    auto filter = query.find(key);
    // The order of the checks matters: filter->second may be read only when the key was found, and
    // entry[key] on a const json needs the key to be present. A field that is not a string counts
    // as not carried, so an entry with a numeric "level" passes a level filter.
    if (filter == query.end() || !entry.contains(key) || !entry[key].is_string()) continue;
    const std::string value = entry[key];
    // The string_view makes this a comparison of characters; == on two const char pointers would
    // compare addresses.
    const bool passes = std::string_view(key) == "time" ? PassesTimeFilter(filter->second, value)
                                                        : PassesTextFilter(filter->second, value);
    if (!passes) return false;
  }
  return true;
}

// GET /api/v2/logs: the entries that pass the query's filters, in their
// order.
SimResponse IndexLogs(const SimState& state, const SimRequest& request) {
  // Signing in is checked before the knob, so a request without valid credentials gets its 401
  // even while logs_failure is set.
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  const AdminState& admin = state.admin;
  if (admin.logs_failure) return FailureResponse(*admin.logs_failure);
  // When ParseForm gives no value, the empty map holds no filters and the whole log is answered
  // instead of an error.
  const auto query = ParseForm(request.query).value_or(std::map<std::string, std::string>{});
  nlohmann::json logs = nlohmann::json::array();
  for (const nlohmann::json& entry : admin.logs) {
    if (PassesLogFilters(entry, query)) logs.push_back(entry);
  }
  // Taken before logs is moved into the answer. It counts the entries that passed, not those
  // stored: if one of three passes, count is 1.
  const size_t count = logs.size();
  return JsonResponse(200, {{"count", count}, {"logs", std::move(logs)}});
}

// GET /api/v2/systems/services
SimResponse IndexServices(const SimState& state, const SimRequest& request) {
  auto user = SignedInUser(state.auth, request);
  if (!user) return user.error();
  const AdminState& admin = state.admin;
  if (admin.services_failure) return FailureResponse(*admin.services_failure);
  // Only null leaves the key out; an empty array is still answered as an empty "services" list.
  if (admin.services.is_null()) return JsonResponse(200, nlohmann::json::object());
  return JsonResponse(200, {{"services", admin.services}});
}

}  // namespace

nlohmann::json AdminState::DefaultLogs() {
  return nlohmann::json::array({
      {{"id", "1"},
       {"level", "info"},
       {"msg", "scheduler started"},
       {"time", "2023-07-10T08:00:00Z"},
       {"hostname", "node-1"},
       {"tag", "scheduler"}},
      {{"id", "2"},
       {"level", "warn"},
       {"msg", "pool almost full\n"},
       {"time", "2023-07-10T09:15:02+02:00"},
       {"hostname", "node-1"},
       {"tag", "mover"}},
      {{"id", "3"},
       {"level", "error"},
       {"msg", "task failed"},
       {"time", "2023-07-10T09:20:00+02:00"},
       {"hostname", "node-2"},
       {"tag", "dispatcher"},
       {"error", "destination unreachable"}},
  });
}

nlohmann::json AdminState::DefaultServices() {
  auto node = [](std::string id, std::string address) {
    // Nodes differ in id and address alone. The memory figure is 50 * 1024 * 1024.
    return nlohmann::json{{"id", std::move(id)},
                          {"address", std::move(address)},
                          {"status", "STATUS_ALIVE"},
                          {"stats", {{"uptime", 3725}, {"memory", 52428800}, {"threads", 12}}}};
  };
  return nlohmann::json::array({
      {{"name", "etcd"}, {"version", "3.5.9"}, {"nodes", {node("etcd-1", "10.0.0.1:2379")}}},
      {{"name", "rovoda.front"}, {"version", "2.0.7"}, {"nodes", {node("front-1", "10.0.0.2:8080")}}},
  });
}

// The handlers hold a reference to state, so it must outlive the router. They read it at each
// request, which lets a knob set after this call take effect, and they take no lock themselves.
void AddAdminRoutes(SimRouter& router, SimState& state) {
  router.Add("GET", std::string(kSimLogsPath),
             [&state](const SimRequest& request, const PathParams&) { return IndexLogs(state, request); });
  router.Add("GET", std::string(kSimServicesPath),
             [&state](const SimRequest& request, const PathParams&) { return IndexServices(state, request); });
}

}  // namespace kvtest
