// Storage area of the simulated server, for signed-in users. Every record is
// shown by its id or, failing that, by its exact name; the pool list filters on exact name and
// type, as the server does.
#include "tests/fake/sim_storage.h"

#include <algorithm>
#include <string>

#include "tests/fake/sim_form.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

constexpr const char* kPoolsPath = "/api/v2/pools";

// The record whose id (in decimal) or else whose name is `key`.
template <class Record>
const Record* FindRecord(const std::vector<Record>& records, const std::string& key) {
  // Ids are compared as text and tried first: "12" finds the record with id 12 even if another is
  // named "12", while "012" can match by name alone.
  auto by_id = std::ranges::find_if(records, [&](const Record& r) { return std::to_string(r.id) == key; });
  if (by_id != records.end()) return &*by_id;
  auto by_name = std::ranges::find(records, key, &Record::name);
  // Points into the vector, so it holds until a record is added; handlers use it with the server's
  // mutex held, which keeps the Add methods out.
  return by_name == records.end() ? nullptr : &*by_name;
}

// GET <collection>/{id-or-name}.
template <class Record>
SimResponse Show(const std::vector<Record>& records, const std::string& segment, const std::string& what,
                 nlohmann::json (*to_json)(const Record&)) {
  // Decoding comes after routing, so an encoded slash in a name, as in "a%2Fb", did not split the
  // path into further segments.
  auto key = DecodePathSegment(segment);
  if (!key) return ModelErrorResponse(400, {"Malformed " + what + " id"});
  const Record* record = FindRecord(records, *key);
  if (record == nullptr) return ModelErrorResponse(404, {"Couldn't find " + what + " with 'id'=" + *key});
  return JsonResponse(200, to_json(*record));
}

// GET /pools: the pools whose name and type equal the query's, when given.
SimResponse IndexPools(const StorageState& storage, const SimRequest& request) {
  auto query = ParseForm(request.query);
  if (!query) return ModelErrorResponse(400, {"Malformed query"});
  // Null means the query lacks the key and nothing is filtered on it; a key given with an empty
  // value yields an empty string, which then matches just pools whose field is empty. The pointers
  // reach into query, which must outlive the loop.
  auto filter = [&](const char* key) -> const std::string* {
    auto it = query->find(key);
    return it == query->end() ? nullptr : &it->second;
  };
  const std::string* name = filter("name");
  const std::string* type = filter("type");
  // Made an array from the start so that a search without hits answers [] and not null.
  nlohmann::json pools = nlohmann::json::array();
  for (const SimPool& pool : storage.pools) {
    if ((name && pool.name != *name) || (type && pool.type != *type)) continue;
    pools.push_back(PoolRecord(pool));
  }
  // The count is taken after filtering: three pools of which one fits give a count of 1.
  return JsonResponse(200, {{"count", pools.size()}, {"pools", pools}});
}

}  // namespace

// The comment is derived from the name, so a pool named "data" shows "pool data"; storage_id is
// the same for all pools.
nlohmann::json PoolRecord(const SimPool& pool) {
  return {{"id", pool.id},           {"name", pool.name},  {"type", pool.type}, {"content", pool.content},
          {"comment", "pool " + pool.name}, {"storage_id", 1}};
}

// Just the id and name come from the container; the other fields are fixed, so tests can't tell
// containers apart by them.
nlohmann::json ContainerRecord(const SimContainer& container) {
  return {{"id", container.id},
          {"name", container.name},
          {"comment", ""},
          {"primary_id", "1"},
          {"last_update", "2024-01-02T03:04:05Z"}};
}

// Shared by cloud connectors and NAS, which are kept in separate lists but have one record type.
nlohmann::json StorageServerRecord(const SimStorageServer& server) {
  return {{"id", server.id}, {"name", server.name}};
}

void AddStorageRoutes(SimRouter& router, SimState& state) {
  // Every storage operation needs credentials the server accepts.
  auto signed_in = [&state](auto handler) {
    // The handler is copied into the closure because signed_in's own parameter is gone once it
    // returns; the state is held by reference and must outlive the router's use.
    return [&state, handler](const SimRequest& request, const PathParams& params) -> SimResponse {
      // Runs before the handler, so a request without accepted credentials gets the sign-in error
      // even when the record it names does not exist.
      if (auto user = SignedInUser(state.auth, request); !user) return user.error();
      return handler(request, params);
    };
  };
  // Refers to the live state, not a copy, so records added after the routes show up in later
  // answers.
  const StorageState& storage = state.storage;
  router.Add("GET", kPoolsPath, signed_in([&storage](const SimRequest& request, const PathParams&) {
               return IndexPools(storage, request);
             }));
  // Cannot clash with the list route, as the segment counts differ. "/api/v2/pools/" matches
  // neither: it has one segment too many for the list, and a placeholder refuses an empty one.
  router.Add("GET", std::string(kPoolsPath) + "/{}", signed_in([&storage](const SimRequest&, const PathParams& p) {
               // p[0] exists because the pattern has one placeholder and handlers run after a full
               // match.
               return Show(storage.pools, p[0], "Pool", PoolRecord);
             }));
  router.Add("GET", "/api/v2/containers/{}", signed_in([&storage](const SimRequest&, const PathParams& p) {
               return Show(storage.containers, p[0], "Container", ContainerRecord);
             }));
  router.Add("GET", "/api/v2/cloud_connectors/{}", signed_in([&storage](const SimRequest&, const PathParams& p) {
               return Show(storage.cloud_connectors, p[0], "CloudConnector", StorageServerRecord);
             }));
  router.Add("GET", "/api/v2/nas/{}", signed_in([&storage](const SimRequest&, const PathParams& p) {
               return Show(storage.nas, p[0], "Nas", StorageServerRecord);
             }));
}

// Ids are not checked for duplicates: the list shows both pools, while a lookup by id finds the
// one added first.
void SimServer::AddPool(SimPool pool) {
  std::lock_guard lock(mu_);
  state_->storage.pools.push_back(std::move(pool));
}

void SimServer::AddContainer(SimContainer container) {
  std::lock_guard lock(mu_);
  state_->storage.containers.push_back(std::move(container));
}

void SimServer::AddCloudConnector(SimStorageServer connector) {
  std::lock_guard lock(mu_);
  state_->storage.cloud_connectors.push_back(std::move(connector));
}

// Takes the mutex like the other Add methods, so records can be added while the server runs.
void SimServer::AddNas(SimStorageServer nas) {
  std::lock_guard lock(mu_);
  state_->storage.nas.push_back(std::move(nas));
}

}  // namespace kvtest
