// A TLS server on loopback for the transport's tests, with the test
// certificates it serves: HTTP/1.1 or HTTP/2 (offered by ALPN as "h2", as
// real servers do).
#pragma once

#include <mutex>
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
// the client closes it. It waits on no clock: destroying it wakes its
// thread and shuts the connection it serves, whatever step that connection
// is at. It starts the TLS library through the sdk first, as every user of
// the library in a process with the sdk does.
class TlsServer {
 public:
  enum class Protocol { kHttp1, kHttp2 };
  static constexpr const char* kBody = "secure hello";

  explicit TlsServer(const TestCertificates& certs, Protocol protocol = Protocol::kHttp1);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // 0 when it could not start.
  int Port() const { return port_; }
  std::string BaseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  static constexpr int kStopped = -2;

  int Accept();
  void ServeOne(int conn);

  Protocol protocol_;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mu_;
  bool stopping_ = false;  // guarded by mu_
  int conn_ = -1;          // the connection being served; guarded by mu_
  std::thread thread_;
};

}  // namespace kv::test
