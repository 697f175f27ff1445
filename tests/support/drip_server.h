// A loopback server that sends a whole, sound answer slowly, a few bytes at
// a time, for the transport's tests of answers that arrive in small pieces:
// over plain TCP, over TLS with each piece in a record of its own, or over
// TLS with the answer in records as large as TLS allows whose bytes go to
// the socket a few at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <openssl/ssl.h>

#include "tests/support/tls_server.h"

namespace kv::test {

// Serves 127.0.0.1 at a free port, one connection after another, until it
// is destroyed. On each connection it reads one request head (up to its
// blank line: the tests send GETs), writes the given raw HTTP/1.1 answer in
// pieces of the given size with a pause (kPause unless given) between two
// writes, and closes the
// connection: the answer says "Connection: close" or carries its length.
// Writes may still reach the client together (on a busy machine, say):
// what a test checks must not depend on how they arrive. It waits on no
// clock to stop: destroying it wakes its thread, also in a pause, and
// shuts the connection it serves, whatever step that connection is at.
// Over TLS it starts the TLS library through the sdk first, as every user
// of the library in a process with the sdk does.
class DripServer {
 public:
  enum class Wire {
    kPlain,
    // Each piece (up to 16 KiB) in a TLS record of its own.
    kTlsRecordPerPiece,
    // The answer in TLS records of 16 KiB (the last one shorter) and the
    // close alert, their bytes written to the socket in pieces.
    kTlsLargeRecordsInPieces,
  };
  static constexpr std::chrono::microseconds kPause{200};

  // The TLS wires serve the server certificate of certs, which must outlive
  // the server.
  DripServer(std::string answer, std::size_t piece, Wire wire = Wire::kPlain, const TestCertificates* certs = nullptr,
             std::chrono::microseconds pause = kPause);
  ~DripServer();
  DripServer(const DripServer&) = delete;
  DripServer& operator=(const DripServer&) = delete;

  // 0 when it could not start.
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>", or https over TLS.
  std::string BaseURL() const;

  // Wait until a connection was accepted, or until an answer began to go
  // out; false when that did not come within guard, a bound against a hang
  // only.
  bool WaitForConnection(std::chrono::milliseconds guard);
  bool WaitForAnswer(std::chrono::milliseconds guard);

 private:
  static constexpr int kStopped = -2;

  int Accept();
  void ServeOne(int conn);
  bool ReadHead(int conn, SSL* ssl);
  // Writes bytes in pieces through write, pausing between two; false when
  // a write failed or the server is stopping.
  template <class Write>
  bool Drip(std::string_view bytes, Write write);
  // The answer and the close alert as TLS records, for the socket.
  std::string Encrypted(SSL* ssl);
  // Waits pause_; false when woken to stop.
  bool Pause();

  std::string answer_;
  std::size_t piece_;
  std::chrono::microseconds pause_;
  Wire wire_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable changed_;
  bool stopping_ = false;  // guarded by mu_
  int conn_ = -1;          // the connection being served; guarded by mu_
  int accepted_ = 0;       // connections taken; guarded by mu_
  int answers_ = 0;        // answers begun; guarded by mu_
  std::thread thread_;
};

}  // namespace kv::test
