// A client's connection to a loopback server, plain or TLS, for tests that
// look at what crosses the wire. Every read waits at most a minute, only a
// guard against a hang.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/ssl.h>

namespace kvtest {

class WireConnection {
 public:
  struct Tls {
    std::string ca_file;
    // Offered by ALPN, e.g. {"h2"}; none offers nothing.
    std::vector<std::string> protocols;
  };

  // Connects to 127.0.0.1:port, with a TLS handshake that checks the
  // server's certificate for 127.0.0.1 when tls is given; none on failure.
  static std::unique_ptr<WireConnection> Open(int port, const std::optional<Tls>& tls = std::nullopt);
  ~WireConnection();
  WireConnection(const WireConnection&) = delete;
  WireConnection& operator=(const WireConnection&) = delete;

  bool Write(std::string_view bytes);
  // Up to size bytes, at least one; 0 once the server ended the connection
  // (or reset it, or a minute passed without a byte).
  size_t Read(char* buffer, size_t size);
  // Whether the last Read gave 0 because a minute passed without a byte,
  // not because the connection ended.
  bool TimedOut() const { return timed_out_; }
  // The protocol the TLS handshake chose ("" for none).
  std::string Protocol() const;

 private:
  WireConnection() = default;

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool timed_out_ = false;
};

}  // namespace kvtest
