// A TLS server on loopback for the transport's tests, with the test
// certificates it serves: HTTP/1.1 or HTTP/2 (offered by ALPN as "h2", as
// real servers do).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <openssl/ssl.h>

#include "tests/support/temp_dir.h"

namespace kv::test {

// A certificate authority and a server certificate for 127.0.0.1, made with
// the openssl command in a temporary folder.
class TestCertificates {
 public:
  TestCertificates();
  bool ok() const { return ok_; }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  std::string Read(const std::string& name) const { return dir_.Read(name); }

 private:
  TempDir dir_{"kv-tls"};
  bool ok_ = false;
};

// Serves TLS on 127.0.0.1 with the given certificate, one connection after
// another, until it is destroyed: every request gets the answer 200 with
// the body kBody. Over HTTP/1.1 it answers one request per connection and
// closes it; over HTTP/2 it answers every request on the connection until
// the client closes it. Over HTTP/2 it can hold uploads back
// (HeldUploads), and then answers each request with the body it got
// instead. It waits on no clock but those pauses: destroying it wakes its
// thread and shuts the connection it serves, whatever step that connection
// is at. It starts the TLS library through the sdk first, as every user of
// the library in a process with the sdk does.
class TlsServer {
 public:
  enum class Protocol { kHttp1, kHttp2 };
  static constexpr const char* kBody = "secure hello";

  // Over HTTP/2, uploads held back by flow control: each stream may send
  // `window` bytes of its body, and once it has sent them the server pauses
  // for `pause` before giving them back. A window of 0 holds nothing back.
  struct HeldUploads {
    uint32_t window = 0;
    std::chrono::milliseconds pause{0};
  };

  explicit TlsServer(const TestCertificates& certs, Protocol protocol = Protocol::kHttp1)
      : TlsServer(certs, protocol, HeldUploads{}) {}
  TlsServer(const TestCertificates& certs, Protocol protocol, HeldUploads held);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // 0 when it could not start.
  int Port() const { return port_; }
  std::string BaseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // How many times, and how long in all, a window was held shut: the pauses
  // as they went (one still going up to now), each a time in which the
  // client could send nothing of its body.
  int Holds() const;
  std::chrono::steady_clock::duration HeldTime() const;

 private:
  static constexpr int kStopped = -2;

  int Accept();
  void ServeOne(int conn);

  Protocol protocol_;
  const HeldUploads held_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mu_;
  bool stopping_ = false;  // guarded by mu_
  int conn_ = -1;          // the connection being served; guarded by mu_
  // The windows held shut so far (Holds, HeldTime): how many, how long
  // those that ended took, and when the one going on began; guarded by mu_.
  int holds_ = 0;
  std::chrono::steady_clock::duration held_time_{0};
  std::optional<std::chrono::steady_clock::time_point> holding_since_;
  std::thread thread_;
};

}  // namespace kv::test
