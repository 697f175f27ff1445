#include "tests/fake/sim_http_host.h"

#include <chrono>
#include <exception>
#include <string_view>
#include <utility>

#include <httplib.h>
#include <sys/socket.h>

namespace kvtest {
namespace {

// How long Listen waits for the serving thread to come up.
constexpr auto kStartLimit = std::chrono::seconds(10);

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

sdk::Expected<std::unique_ptr<SimHttpHost>> SimHttpHost::Listen(const SimServerOptions& options, Callback callback) {
  if (!IsLoopbackAddress(options.host)) {
    return sdk::Unexpected("refusing to listen on " + options.host + ": not a numeric loopback address");
  }
  std::unique_ptr<SimHttpHost> host(new SimHttpHost());
  try {
    if (options.tls) {
      host->server_ =
          std::make_unique<httplib::SSLServer>(options.tls->cert_file.c_str(), options.tls->key_file.c_str());
    } else {
      host->server_ = std::make_unique<httplib::Server>();
    }
    if (!host->server_->is_valid()) return sdk::Unexpected("cannot load the TLS certificate or key");

    auto handler = [callback = std::move(callback)](const httplib::Request& req, httplib::Response& res) {
      SimResponse answer;
      try {
        answer = callback(FromLibrary(req));
      } catch (const std::exception& e) {
        answer = GenericErrorResponse(500, std::string("simulated server failed: ") + e.what());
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
    // One request per connection ("Connection: close"): an idle kept-alive
    // connection would hold Stop for the whole keep-alive time of the library.
    host->server_->set_keep_alive_max_count(1);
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

    SimHttpHost* self = host.get();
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
  return host;
}

SimHttpHost::~SimHttpHost() { Stop(); }

void SimHttpHost::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace kvtest
