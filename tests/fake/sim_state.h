// The simulated server's state, one part per area. The server holds it
// behind its mutex; handlers run with that mutex held.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/fake/sim_admin.h"
#include "tests/fake/sim_device_flow.h"
#include "tests/fake/sim_failures.h"
#include "tests/fake/sim_request.h"
#include "tests/fake/sim_response.h"
#include "tests/fake/sim_router.h"
#include "tests/fake/sim_storage.h"
#include "tests/fake/sim_task_creation.h"
#include "tests/fake/sim_tasks.h"

namespace kvtest {

struct SimUser {
  int id = 0;
  std::string name;
  // Users known only through a token have no password: basic
  // authorisation never signs them in.
  std::optional<std::string> password;
};

// A device code handed out and not yet ended.
struct DeviceCodeState {
  std::string client_id;
  size_t polls = 0;
};

struct AuthState {
  std::vector<SimUser> users;
  std::map<std::string, std::string> tokens;  // bearer token -> user name
  DeviceFlowSettings device_flow;
  std::map<std::string, DeviceCodeState> device_codes;

  // The user of that name, created (without password) when missing.
  SimUser& UserNamed(const std::string& name);
};

struct SimState {
  std::string base_url;
  std::vector<SimRequest> journal;
  AuthState auth;
  TaskState tasks;
  TaskCreationState task_creation;
  AdminState admin;
  StorageState storage;
  // Answers a test injected, taken before any route runs.
  std::vector<InjectedAnswer> injected;
  // Requests whose answers are to be lost, taken once the answer is made.
  std::vector<LostAnswer> lost;
  // Requests to refuse, neither journaled nor acted on.
  std::vector<LostAnswer> refused;
};

// The user a request's credentials sign in (its first Authorization line),
// or the answer to send instead: 401 with the server's GenericError record
// for missing or wrong credentials. Areas whose operations need the API key
// call it first.
std::expected<const SimUser*, SimResponse> SignedInUser(const AuthState& auth, const SimRequest& request);

// Each area adds its routes; the handlers reach the state through the
// reference, with the server's mutex held.
void AddAuthRoutes(SimRouter& router, SimState& state);
void AddTaskRoutes(SimRouter& router, SimState& state);
void AddTaskCreationRoutes(SimRouter& router, SimState& state);
void AddAdminRoutes(SimRouter& router, SimState& state);
void AddStorageRoutes(SimRouter& router, SimState& state);

}  // namespace kvtest
