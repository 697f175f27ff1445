/*
 * Ties the routes, the state and a listening host together. The constructor fills the router,
 * Start gives the host a callback, and that callback takes each request through Handle to Answer.
 * Answer applies refusals, the journal, injected answers or routes, and lost answers in that
 * order, under mu_. The journal readers and the methods that queue failures take the same mutex,
 * so tests may call them while requests are served.
 */
#include "tests/fake/sim_server.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

#include "tests/fake/sim_http2_host.h"
#include "tests/fake/sim_http_host.h"
#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

std::string MakeBaseURL(const SimServerOptions& options, int port) {
  std::string host = options.host.find(':') == std::string::npos ? options.host : "[" + options.host + "]";
  return (options.tls ? "https://" : "http://") + host + ":" + std::to_string(port);
}

}  // namespace

SimServer::SimServer(SimServerOptions options) : options_(std::move(options)), state_(std::make_unique<SimState>()) {
  if (options_.journal_file) {
    // Opened for appending, so earlier lines stay; a failure to open is reported by Start, since a
    // constructor has no status to return.
    journal_file_ = std::make_unique<std::ofstream>(*options_.journal_file, std::ios::app);
  }
  state_->tasks.clock = options_.clock;
  AddAuthRoutes(router_, *state_);
  AddTaskRoutes(router_, *state_);
  AddTaskCreationRoutes(router_, *state_);
  AddAdminRoutes(router_, *state_);
  AddStorageRoutes(router_, *state_);
}

SimServer::~SimServer() { Stop(); }

sdk::Status SimServer::Start() {
  if (host_) return sdk::Error("the simulated server is already running");
  if (journal_file_ && !*journal_file_) return sdk::Error("can't open the journal file " + options_.journal_file->string());
  // The callback holds this, so the host must be gone before the server is; the destructor sees to
  // that by calling Stop.
  auto answer = [this](const SimRequest& request) { return Handle(request); };
  auto host = options_.http2 ? SimHttp2Host::Listen(options_, connection_numbers_, std::move(answer))
                             : SimHttpHost::Listen(options_, connection_numbers_, std::move(answer));
  if (!host) return host.error();
  host_ = std::move(*host);
  port_ = host_->Port();
  // The host is already accepting connections, so its threads may be using the state by now.
  std::lock_guard lock(mu_);
  state_->base_url = MakeBaseURL(options_, port_);
  return std::nullopt;
}

// Does not take mu_: requests in progress need it to finish, and holding it while the host waits
// for them would deadlock. Resetting host_ lets Start run again; port_ keeps its last value.
void SimServer::Stop() {
  if (host_) host_->Stop();
  host_.reset();
}

int SimServer::Port() const { return port_; }

std::string SimServer::BaseURL() const { return MakeBaseURL(options_, port_); }

SimResponse SimServer::Handle(const SimRequest& request) {
  SimResponse response = Answer(request);
  // Answer has released mu_ by now, so a held answer does not block other requests.
  if (options_.answer_delay > std::chrono::milliseconds(0)) std::this_thread::sleep_for(options_.answer_delay);
  return response;
}

SimResponse SimServer::Answer(const SimRequest& request) {
  std::lock_guard lock(mu_);
  // Comes first so that a refused request leaves no journal entry and uses up no injected or lost
  // answer.
  if (TakeLostAnswer(state_->refused, request)) {
    SimResponse refused;
    refused.refused = true;
    return refused;
  }
  state_->journal.push_back(request);
  if (journal_file_) {
    *journal_file_ << request.method << ' ' << request.target << '\n';
    // Flushed per request so that another process reading the file sees the line without waiting
    // for the buffer to fill.
    journal_file_->flush();
  }
  auto injected = TakeInjectedAnswer(state_->injected, request);
  SimResponse response = injected ? std::move(*injected) : router_.Dispatch(request);
  response.lost = TakeLostAnswer(state_->lost, request);
  return response;
}

void SimServer::WithState(const std::function<void(SimState&)>& f) {
  std::lock_guard lock(mu_);
  // The mutex is not recursive: if f calls a method that locks it, such as Journal, the thread
  // deadlocks.
  f(*state_);
}

std::vector<SimRequest> SimServer::Journal() const {
  std::lock_guard lock(mu_);
  return state_->journal;
}

std::vector<SimRequest> SimServer::JournalFor(std::string_view path) const {
  std::lock_guard lock(mu_);
  std::vector<SimRequest> found;
  for (const SimRequest& request : state_->journal) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

std::vector<SimRequest> SimServer::JournalUnder(std::string_view prefix) const {
  std::lock_guard lock(mu_);
  std::vector<SimRequest> found;
  for (const SimRequest& request : state_->journal) {
    // Compares plain text, not segments: "/api/v2/pool" also finds "/api/v2/pools".
    if (request.path.starts_with(prefix)) found.push_back(request);
  }
  return found;
}

void SimServer::FailNext(std::string method, std::string path_pattern, int status, std::string body,
                         std::function<void()> meanwhile) {
  std::lock_guard lock(mu_);
  state_->injected.push_back(
      {std::move(method), std::move(path_pattern), status, std::move(body), std::move(meanwhile)});
}

void SimServer::LoseAnswer(std::string method, std::string path_pattern) {
  std::lock_guard lock(mu_);
  state_->lost.push_back({std::move(method), std::move(path_pattern)});
}

void SimServer::RefuseRequest(std::string method, std::string path_pattern) {
  std::lock_guard lock(mu_);
  state_->refused.push_back({std::move(method), std::move(path_pattern)});
}

void SimServer::ClearJournal() {
  std::lock_guard lock(mu_);
  // Clears the copy in memory; lines already written to the journal file stay.
  state_->journal.clear();
}

}  // namespace kvtest
