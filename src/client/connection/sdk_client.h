// Connecting to the server: the sdk client of the selected alias, its HTTP
// client, and the authentication methods tried in a fixed order until the
// server accepts one.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "sdk/api_client_fwd.h"
#include "sdk/core/configuration.h"
#include "sdk/core/context.h"
#include "sdk/model_user.h"
#include "src/cli/context.h"
#include "src/cli/failure.h"
#include "src/utils/logger.h"

namespace kv::client {

// Key type of kv's own call-context entries: no sdk entry can share a key
// with them.
struct ContextKey {
  std::string text;
};

// The signed-in user's name (std::string), kept after a tested method was
// accepted.
inline const ContextKey kRovodaUsername{"rovodaUsername"};

// The fatal line of an address no request can be sent to; its error field
// says why (sdk::CheckSendableAddress).
inline constexpr const char* kAddressRefused = "Can't contact server";

inline constexpr const char* kNoAuthenticationMethod =
    "No authentication method available, cannot connect to server! See `kv config save --help`.";

struct SDKClient {
  // The whole client; a command reaches one API group through Api(), so it
  // includes only that group's header.
  std::shared_ptr<sdk::APIClient> client;
  // The accepted call context, for every later call of the command: the
  // alias's address under sdk::ContextServerVariables ({"url": URL}, one
  // trailing slash left out), the credentials of the accepted method, and
  // kRovodaUsername.
  sdk::Context ctx;

  // One API group's service on this client, e.g. Api<sdk::TasksApiService>()
  // with "sdk/api_tasks.h".
  template <class Service>
  Service Api() const {
    return Service(client.get());
  }

  // The configuration the client was built from, with the default headers
  // the accepted method left in it.
  const sdk::Configuration& Config() const;
};

// The alias's address as the sdk's server variable "url". The sdk's server
// address is "{url}/api/v2", so one trailing slash of the address is left
// out: "http://host:8750/" would otherwise send "//api/v2/...".
std::string ServerAddress(std::string url);

// Builds the client for the selected alias and tries, in this order, each
// method whose settings are present: anonymous (option anonymous as the
// run's state keeps it; no test call), access token, device flow, device flow after removing the stored
// session (unless the device flow's test got no refusal: a server that was
// not reached, or that failed, refused no session), user name and password.
// A method is accepted when its test call for the current user succeeds.
// The server address is checked first (sdk::CheckSendableAddress, the
// transfer's own reading of the address; the error quotes the address as
// the alias holds it, a trailing '/' kept): a refused one starts no method
// (nothing prompted or sent, no session read, stored or removed) and ends
// the run with the fatal line kAddressRefused and the check's error.
// When no method is accepted, logs the fatal line kNoAuthenticationMethod;
// either failure is already logged when the action returns it.
// A test call that ran out of memory tried nothing: it ends the connection
// at once with its error (out of memory), no other method tried; so does a
// check of the address that ran out (not a refused address).
//
// The HTTP clients (of the server and of the authorisation server) come from
// the run's seams, and downloaded answers go to its temporary folder.
std::expected<SDKClient, cli::Failure> NewSDKClient(cli::Context& context);

// Why a test call failed: the error as logged, and the status of the
// server's answer (0 when no answer came).
struct TestFailure {
  sdk::Error error;
  int status = 0;
};

// The test call (GET /users/me). Logs "Connected with user <name>" on
// success, else the warning "Can't contact server: <error>" with the
// server's own message when it sent one; memory that ran out is not warned
// of (the caller ends the run with it).
std::expected<sdk::User, TestFailure> TestClient(sdk::APIClient& client, const sdk::Context& ctx, Logger& logger);

}  // namespace kv::client
