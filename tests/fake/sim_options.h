// Where and how the simulated server listens, and the clock it reads.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "src/utils/clock.h"

namespace kvtest {

// A PEM certificate (chain) and its PEM private key.
struct TlsFiles {
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};

struct SimServerOptions {
  // A numeric loopback address (127.0.0.0/8 or ::1); anything else is refused.
  std::string host = "127.0.0.1";
  // 0 lets the system choose a free port.
  int port = 0;
  // Serve HTTPS with this certificate and key instead of plain HTTP.
  std::optional<TlsFiles> tls = {};
  // Keep HTTP/1.1 connections open between requests, as a real server does
  // (many requests a connection, closed after a minute of silence), instead
  // of closing each after its answer. Stop still ends idle connections at
  // once.
  bool keep_alive = false;
  // Speak HTTP/2 instead of HTTP/1.1: only over TLS (Start refuses it
  // without tls), to clients that offer "h2" by ALPN (others fail the
  // handshake), with many streams a connection. Connections are always
  // kept, whatever keep_alive says.
  bool http2 = false;
  // Also write each request's method and target, one line per request, to
  // the end of this file.
  std::optional<std::filesystem::path> journal_file = {};
  // The wall clock the server takes its time from: when executions are made
  // (the time in their ids), when runs advance and end. None: the system
  // clock.
  std::shared_ptr<kv::Clock> clock = {};
  // How long each answer is held before it is sent, as a slow server or a
  // slow network holds it: the request is journaled and answered from the
  // state as it stands on arrival, then the answer waits (with the state
  // free for other requests).
  std::chrono::milliseconds answer_delay{0};
  // A connection on which no request is in progress and nothing has come
  // for this long is closed by the server, as real servers close idle
  // connections. The time counts from the end of the last answer written on
  // the connection (from its accept before the first); bytes that come
  // without making a request whole (a TLS handshake, a head on its way)
  // start it again from when the server finds them, over HTTP/1.1 up to
  // idle_close after they came. Over HTTP/2 the server sends a GOAWAY first
  // (NO_ERROR, naming the last stream it took). Any number of milliseconds,
  // over HTTP/1.1 too (the HTTP library counts its keep-alive time in whole
  // seconds: it is set to idle_close rounded up, and the host closes the
  // connections itself). 0: kept HTTP/1.1 connections wait a minute for
  // their next request, HTTP/2 connections until the client ends them.
  std::chrono::milliseconds idle_close{0};
  // How many requests a connection takes; 0: as many as the client sends
  // (up to 1000 on a kept HTTP/1.1 connection). Over HTTP/1.1 with
  // keep_alive the Nth answer says "Connection: close" and the connection
  // ends after it (without keep_alive each connection takes one request
  // anyway). Over HTTP/2 the Nth stream has the server send a GOAWAY at once
  // (NO_ERROR, naming that stream); it answers that stream and those before
  // it, then closes the connection. A stream above it that comes all the
  // same is refused (RST_STREAM with REFUSED_STREAM): the server does not
  // take it, journal it or act on it.
  int requests_per_connection = 0;
  // Over HTTP/2: each answer's stream ends in an empty DATA frame of its
  // own, a moment after the rest of the answer, as a front that passes an
  // answer on as it comes ends it.
  bool end_streams_apart = false;
};

// Whether host is a numeric loopback address.
bool IsLoopbackAddress(const std::string& host);

}  // namespace kvtest
