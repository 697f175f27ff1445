// kvtest::SimServer: a stateful simulated data-management server on loopback,
// for tests of the client and for the kv-testserver program. It answers the
// current-user call with configured credentials, runs a scriptable OAuth 2.0
// device authorisation server, and keeps a journal of every request.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"
#include "tests/fake/sim_device_flow.h"
#include "tests/fake/sim_host.h"
#include "tests/fake/sim_options.h"
#include "tests/fake/sim_request.h"
#include "tests/fake/sim_router.h"
#include "tests/fake/sim_storage.h"

namespace kvtest {

struct SimState;

class SimServer {
 public:
  static constexpr std::string_view kUsersMePath = "/api/v2/users/me";
  static constexpr std::string_view kDeviceAuthorizationPath = "/oauth/device/code";
  static constexpr std::string_view kTokenPath = "/oauth/token";

  explicit SimServer(SimServerOptions options = {});
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Listens and serves on a thread of its own; returns once connections are
  // accepted. The state set before Start is kept, and so is the state of a
  // server started again after Stop.
  sdk::Status Start();
  // Stops serving and joins; requests in progress finish first, kept
  // connections waiting for a request end at once. Idempotent.
  void Stop();

  // The port and "http://127.0.0.1:PORT" (https with TLS) once started.
  int Port() const;
  std::string BaseURL() const;

  // Journal of every request received, in order of arrival (a copy).
  std::vector<SimRequest> Journal() const;
  // The requests whose path (as sent, without query) is path.
  std::vector<SimRequest> JournalFor(std::string_view path) const;
  // The requests whose path starts with prefix, e.g. "/oauth/".
  std::vector<SimRequest> JournalUnder(std::string_view prefix) const;
  void ClearJournal();

  // Credentials accepted by the current-user call. A user is created on
  // first mention; AddUser on a known user replaces its password. The user
  // record answered carries the name as "username", or no "username" at all
  // when the name is empty.
  void AddUser(const std::string& name, const std::string& password);
  void AddToken(const std::string& token, const std::string& user);

  // Runs f on the server's state with its mutex held: how tests and the
  // program set up an area's records and knobs, and read them back.
  void WithState(const std::function<void(SimState&)>& f);

  // The device authorisation server's answers; applies to the next request.
  void SetDeviceFlow(DeviceFlowSettings settings);
  std::string DeviceAuthorizationURL() const;
  std::string TokenURL() const;

  // Storage records, listed and shown by id or name (sim_storage.cpp).
  void AddPool(SimPool pool);
  void AddContainer(SimContainer container);
  void AddCloudConnector(SimStorageServer connector);
  void AddNas(SimStorageServer nas);

  // The next request with this method whose path matches the pattern ("{}"
  // for one segment, e.g. "/api/v2/pools/{}") is answered with status and
  // the JSON body instead of by its route. Injected answers queue up.
  // `meanwhile`, when given, runs as that request arrives, before it is
  // answered (with the server's state locked: it must not call the server).
  void FailNext(std::string method, std::string path_pattern, int status, std::string body,
                std::function<void()> meanwhile = {});

  // The next request with this method whose path matches the pattern (as
  // FailNext's) is journaled and answered as usual, its route changing the
  // state as usual, and then its answer is lost: the connection it came on
  // is closed without a byte of the answer (over HTTP/1.1 the TCP connection
  // is shut; over HTTP/2 the TLS connection is dropped with no frame for its
  // stream, neither a reset nor a GOAWAY). Lost answers queue up, each taken
  // once. With an answer FailNext injected for the same request, both are
  // taken: the injected answer replaces the route's (so the state does not
  // change) and is the one lost. (Over HTTP/1.1 a request that asks for
  // "100 Continue" still gets it from the HTTP library, before its body is
  // read.)
  void LoseAnswer(std::string method, std::string path_pattern);

  // The next request with this method whose path matches the pattern is
  // refused before the server takes it: neither journaled nor acted on.
  // Over HTTP/2 its stream is reset with REFUSED_STREAM (the server says it
  // did not take it, and a client may send it again); over HTTP/1.1 its
  // connection is closed without a byte of answer. Refusals queue up, each
  // taken once.
  void RefuseRequest(std::string method, std::string path_pattern);

 private:
  // Answers a request, once the server's answer delay has passed.
  SimResponse Handle(const SimRequest& request);
  // Journals a request and makes its answer, with the state locked.
  SimResponse Answer(const SimRequest& request);

  const SimServerOptions options_;
  SimRouter router_;  // filled in the constructor, read-only afterwards
  mutable std::mutex mu_;
  std::unique_ptr<SimState> state_;  // guarded by mu_
  std::unique_ptr<std::ofstream> journal_file_;  // guarded by mu_
  // Counts on from one start of the server to the next.
  ConnectionNumbers connection_numbers_;
  // Owned by the thread that calls Start and Stop.
  std::unique_ptr<SimHost> host_;
  int port_ = 0;
};

}  // namespace kvtest
