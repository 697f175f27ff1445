#include "tests/fake/sim_http_host.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include <httplib.h>
#include <sys/socket.h>

#include "tests/fake/sim_accepted_sockets.h"
#include "tests/fake/sim_connection_threads.h"
#include "tests/fake/sim_idle_closer.h"

namespace kvtest {
namespace {

// How long Listen waits for the serving thread to come up.
constexpr auto kStartLimit = std::chrono::seconds(10);

// With keep_alive: how many requests a connection takes (the last answer
// says "Connection: close"), and how long it may wait for its next request,
// unless the options say otherwise.
constexpr size_t kKeptRequests = 1000;
constexpr time_t kKeptSeconds = 60;

// The library's queue of accepted connections: each is numbered, served on
// a thread of its own, and its socket tracked while it is served. The
// library calls enqueue on its accepting thread right after each accept, so
// the one socket not tracked yet is the connection of that call, and the
// numbers follow the order of the accepts.
class TrackedConnections : public httplib::TaskQueue {
 public:
  TrackedConnections(AcceptedSockets& sockets, ConnectionNumbers& numbers) : sockets_(sockets), numbers_(numbers) {}

  void enqueue(std::function<void()> serve) override {
    const std::optional<std::uint64_t> id = sockets_.TrackNewest(numbers_.Next());
    threads_.Start([this, serve = std::move(serve), id] {
      serve();
      if (id) sockets_.Forget(*id);
    });
  }

  void shutdown() override { threads_.JoinAll(); }

 private:
  AcceptedSockets& sockets_;
  ConnectionNumbers& numbers_;
  ConnectionThreads threads_;
};

// The library's time for a kept connection to wait for its next request, in
// the whole seconds it takes: with idle_close, that time rounded up, so that
// the library never ends a connection before the host's own closer does (and
// its Keep-Alive header names a time no shorter than the real one).
time_t KeptSeconds(const SimServerOptions& options) {
  if (options.idle_close <= std::chrono::milliseconds(0)) return kKeptSeconds;
  return static_cast<time_t>(std::chrono::ceil<std::chrono::seconds>(options.idle_close).count());
}

// The HTTP library files the peer's and its own address among the request
// headers under these names; they never came from the client.
bool IsLibraryPseudoHeader(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

SimRequest FromLibrary(const httplib::Request& in) {
  SimRequest out;
  out.arrival = std::chrono::steady_clock::now();
  out.method = in.method;
  out.target = in.target;
  size_t question = in.target.find('?');
  out.path = in.target.substr(0, question);
  if (question != std::string::npos) out.query = in.target.substr(question + 1);
  for (const auto& [name, value] : in.headers) {
    if (!IsLibraryPseudoHeader(name)) out.headers.emplace_back(name, value);
  }
  out.body = in.body;
  return out;
}

void ToLibrary(const SimResponse& in, httplib::Response& out) {
  out.status = in.status;
  for (const auto& [name, value] : in.headers) out.set_header(name, value);
  if (in.content_type.empty()) {
    out.body = in.body;
  } else {
    out.set_content(in.body, in.content_type);
  }
}

}  // namespace

sdk::Expected<std::unique_ptr<SimHost>> SimHttpHost::Listen(const SimServerOptions& options, ConnectionNumbers& numbers,
                                                             Callback callback) {
  if (!IsLoopbackAddress(options.host)) {
    return sdk::Unexpected("refusing to listen on " + options.host + ": not a numeric loopback address");
  }
  if (options.http2) return sdk::Unexpected("the HTTP/1.1 host does not speak HTTP/2");
  std::unique_ptr<SimHttpHost> host(new SimHttpHost());
  try {
    if (options.tls) {
      host->server_ =
          std::make_unique<httplib::SSLServer>(options.tls->cert_file.c_str(), options.tls->key_file.c_str());
    } else {
      host->server_ = std::make_unique<httplib::Server>();
    }
    if (!host->server_->is_valid()) return sdk::Unexpected("cannot load the TLS certificate or key");

    SimHttpHost* self = host.get();
    auto handler = [self, callback = std::move(callback)](const httplib::Request& req, httplib::Response& res) {
      SimResponse answer;
      try {
        SimRequest request = FromLibrary(req);
        request.connection = self->sockets_->NumberOf(req.remote_addr, req.remote_port).value_or(-1);
        answer = callback(request);
      } catch (const std::exception& e) {
        answer = GenericErrorResponse(500, std::string("simulated server failed: ") + e.what());
      }
      // The library gives the handler neither the socket nor a way to end
      // the connection without an answer: the socket is found by the
      // request's peer among the tracked ones and shut, so that the answer
      // the library then writes goes nowhere and it ends the connection.
      if ((answer.lost || answer.refused) && !self->sockets_->ShutPeer(req.remote_addr, req.remote_port)) {
        answer = GenericErrorResponse(500, "simulated server failed: the answer to lose has no tracked connection");
      }
      ToLibrary(answer, res);
    };
    // One catch-all route per method: the simulated server routes by itself,
    // on the path as sent.
    host->server_->Get(".*", handler);
    host->server_->Post(".*", handler);
    host->server_->Put(".*", handler);
    host->server_->Patch(".*", handler);
    host->server_->Delete(".*", handler);
    host->server_->Options(".*", handler);
    // A connection is busy from a request's head to the end of its answer
    // (the library logs an answer once it is written): Stop ends only the
    // connections that wait for a request, the others once their answers
    // are out, and a connection's idle time counts from its last answer.
    host->server_->set_pre_routing_handler([self](const httplib::Request& req, httplib::Response&) {
      self->sockets_->SetBusy(req.remote_addr, req.remote_port, true);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    host->server_->set_logger([self](const httplib::Request& req, const httplib::Response&) {
      self->sockets_->SetBusy(req.remote_addr, req.remote_port, false);
    });
    // Without keep_alive, one request per connection ("Connection: close").
    // Either way Stop ends the connections waiting for a request, which the
    // library would wait for until its keep-alive time ran out, and so does
    // the idle closer once they waited idle_close.
    if (options.keep_alive) {
      host->server_->set_keep_alive_max_count(
          options.requests_per_connection > 0 ? static_cast<size_t>(options.requests_per_connection) : kKeptRequests);
      host->server_->set_keep_alive_timeout(KeptSeconds(options));
      // The library writes an answer's head and body apart: without this the
      // body would wait for the client's delayed acknowledgement of the head
      // (the end of the connection no longer pushes it out).
      host->server_->set_tcp_nodelay(true);
    } else {
      host->server_->set_keep_alive_max_count(1);
      // The wait for the one request is the library's own (5 s), unless
      // idle_close sets it.
      if (options.idle_close > std::chrono::milliseconds(0)) host->server_->set_keep_alive_timeout(KeptSeconds(options));
    }
    // The library's default also sets SO_REUSEPORT, which would let a second
    // server share a port that is in use and take some of its connections.
    host->server_->set_socket_options([](socket_t sock) {
      int on = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    });

    if (options.port == 0) {
      host->port_ = host->server_->bind_to_any_port(options.host);
      if (host->port_ < 0) return sdk::Unexpected("cannot bind " + options.host);
    } else {
      if (!host->server_->bind_to_port(options.host, options.port)) {
        return sdk::Unexpected("cannot bind " + options.host + ":" + std::to_string(options.port));
      }
      host->port_ = options.port;
    }

    host->sockets_ = std::make_unique<AcceptedSockets>(options.host, host->port_);
    host->server_->new_task_queue = [self, &numbers] { return new TrackedConnections(*self->sockets_, numbers); };
    if (options.idle_close > std::chrono::milliseconds(0)) {
      host->idle_closer_ = std::make_unique<IdleCloser>(*host->sockets_, options.idle_close);
    }
    host->thread_ = std::thread([self] {
      self->server_->listen_after_bind();
      self->done_ = true;
    });
  } catch (const std::exception& e) {
    return sdk::Unexpected(std::string("cannot start the simulated server: ") + e.what());
  }

  // The socket already listens, but Stop only takes effect once the serving
  // loop runs: wait for it so that an early Stop cannot miss it.
  auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (!host->server_->is_running() && !host->done_ && std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
  if (!host->server_->is_running()) {
    host->Stop();
    return sdk::Unexpected("the simulated server did not start serving");
  }
  return std::unique_ptr<SimHost>(std::move(host));
}

SimHttpHost::~SimHttpHost() { Stop(); }

void SimHttpHost::Stop() {
  if (server_) server_->stop();
  // The accepting loop has ended or is ending; its queue then waits for the
  // connections, which end once their reading side is shut, a busy one
  // after its answer.
  if (sockets_) sockets_->EndIdle();
  if (thread_.joinable()) thread_.join();
  if (idle_closer_) idle_closer_->Stop();
}

}  // namespace kvtest
