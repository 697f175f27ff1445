// The HTTP/2 side of the simulated server: TLS on loopback, "h2" by ALPN
// only (a client that does not offer it fails the handshake; one that
// offers no protocol at all is disconnected after it), a thread for each
// connection and many streams on each. Every request becomes a SimRequest
// and gets the SimResponse of the callback, the same as over HTTP/1.1; an
// answer to lose ends its connection at once, without a frame for its
// stream. A connection idle for idle_close, or whose stream
// requests_per_connection opened, ends after a GOAWAY; with
// end_streams_apart, each stream ends in a frame of its own. The TLS and HTTP/2
// libraries stay inside this unit.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "sdk/core/error.h"
#include "tests/fake/http2_session.h"
#include "tests/fake/sim_connection_threads.h"
#include "tests/fake/sim_host.h"
#include "tests/fake/sim_options.h"

struct ssl_ctx_st;

namespace kvtest {

class SimHttp2Host : public SimHost {
 public:
  // Refuses options without tls. Binds, starts accepting on a thread of its
  // own, and returns: connections are accepted from then on, each numbered
  // by `numbers` (which must outlive the host).
  static sdk::Expected<std::unique_ptr<SimHost>> Listen(const SimServerOptions& options, ConnectionNumbers& numbers,
                                                        Callback callback);

  ~SimHttp2Host() override;
  SimHttp2Host(const SimHttp2Host&) = delete;
  SimHttp2Host& operator=(const SimHttp2Host&) = delete;

  int Port() const override { return port_; }
  // Wakes the accepting thread and shuts the reading side of every
  // connection: one that waits for a frame ends at once, one whose request
  // is being answered sends its answer first.
  void Stop() override;

 private:
  SimHttp2Host(ConnectionNumbers& numbers, Callback callback, Http2Limits limits, bool end_streams_apart)
      : numbers_(numbers), callback_(std::move(callback)), limits_(limits), end_streams_apart_(end_streams_apart) {}

  void Accept();
  // Serves one accepted connection, the server's connection `number`, then
  // closes it.
  void Serve(int fd, int number);

  ConnectionNumbers& numbers_;
  const Callback callback_;
  const Http2Limits limits_;
  const bool end_streams_apart_;
  ssl_ctx_st* ctx_ = nullptr;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mu_;
  bool stopping_ = false;  // guarded by mu_
  std::set<int> open_;     // the connections' sockets; guarded by mu_
  ConnectionThreads connections_;
  std::thread acceptor_;
};

}  // namespace kvtest
