/*
 * Makes throwaway certificates with the openssl command and serves TLS on loopback from one
 * background thread. The thread alternates between Accept, which waits on the listening socket and
 * a wake pipe, and ServeOne, which handles a connection to its end. The mutex guards the state
 * shared with the test's thread: the stop flag, the current connection and the hold counters.
 * Destruction must reach the thread in either step, so it uses both the pipe and a socket
 * shutdown.
 */
#include "tests/support/tls_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/fake/http2_session.h"
#include "tests/support/loopback_server_parts.h"
#include "tests/support/process_runner.h"

namespace kv::test {

// Makes the root first, then a server key and request, then signs that request with the root. The
// steps are chained with &&, so a failure in one gives a non-zero status and leaves ok_ false. The
// address goes into subjectAltName, where clients look for the IP they connect to.
TestCertificates::TestCertificates() {
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string script =
      "cd '" + dir_.path() + "' && " + "openssl req -x509" + key +
      " -keyout ca.key -out ca.pem -days 2 -subj /CN=kv-test-root"
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
      "openssl req" +
      key +
      " -keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
      "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > ext.cnf "
      "&& "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf"
      " -out server.pem";
  ok_ = RunProcess("/bin/sh", {"-c", script}, CurrentEnvironment()).status == 0;
}

TlsServer::TlsServer(const TestCertificates& certs, Protocol protocol, HeldUploads held)
    : protocol_(protocol), held_(held) {
  ctx_ = ServerContext(certs);
  if (!ctx_) return;
  if (protocol_ == Protocol::kHttp2) kvtest::SelectOnlyHttp2(ctx_);
  fd_ = ListenOnLoopback(port_);
  if (fd_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    // The listening socket may already have a port when the pipe fails; 0 tells callers that
    // nothing is served.
    port_ = 0;
    return;
  }
  // Started last, so the thread sees a finished context, socket and pipe.
  thread_ = std::thread([this] {
    HoldPipeSignal();
    for (int conn = Accept(); conn != kStopped; conn = Accept()) {
      if (conn >= 0) ServeOne(conn);
    }
  });
}

TlsServer::~TlsServer() {
  {
    // Under the lock ServeOne cannot close the descriptor between the test and the shutdown, so
    // the call cannot hit a reused number.
    std::lock_guard lock(mu_);
    stopping_ = true;
    if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
  }
  if (wake_[1] >= 0 && write(wake_[1], "x", 1) != 1) ADD_FAILURE() << "the TLS server could not be woken";
  // Descriptors and context are released only after the join, as the thread uses them until then.
  if (thread_.joinable()) thread_.join();
  for (int fd : {fd_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
  if (ctx_) SSL_CTX_free(ctx_);
}

int TlsServer::Holds() const {
  std::lock_guard lock(mu_);
  return holds_;
}

std::chrono::steady_clock::duration TlsServer::HeldTime() const {
  std::lock_guard lock(mu_);
  // With 30 ms of ended pauses and one begun 10 ms ago, this gives 40 ms.
  return holding_since_ ? held_time_ + (std::chrono::steady_clock::now() - *holding_since_) : held_time_;
}

int TlsServer::Accept() {
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  if (poll(p, 2, -1) < 0) return errno == EINTR ? -1 : kStopped;
  // The wake byte is never read, so the pipe stays readable and later calls stop here too.
  if (p[1].revents != 0) return kStopped;
  const int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return -1;
  std::lock_guard lock(mu_);
  // The destructor may have run its shutdown before conn_ was set; this connection would then be
  // missed.
  if (stopping_) {
    close(conn);
    return kStopped;
  }
  conn_ = conn;
  return conn;
}

void TlsServer::ServeOne(int conn) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, conn);
  if (SSL_accept(ssl) == 1) {
    if (protocol_ == Protocol::kHttp2 && held_.window == 0) {
      kvtest::ServeHttp2(ssl, [](const kvtest::Http2Request&) {
        return kvtest::Http2Answer{
            .status = 200, .headers = {{"content-type", "text/plain"}}, .body = kBody, .drop_connection = false};
      });
    } else if (protocol_ == Protocol::kHttp2) {
      // Each pause is counted as it goes, however long the sleep takes.
      const auto hold = [this] {
        {
          std::lock_guard lock(mu_);
          ++holds_;
          holding_since_ = std::chrono::steady_clock::now();
        }
        // The sleep runs without the lock, so Holds, HeldTime and the destructor's shutdown are
        // not blocked by it.
        std::this_thread::sleep_for(held_.pause);
        std::lock_guard lock(mu_);
        held_time_ += std::chrono::steady_clock::now() - *holding_since_;
        holding_since_.reset();
      };
      const auto echo = [](const kvtest::Http2Request& request) {
        return kvtest::Http2Answer{.status = 200,
                                   .headers = {{"content-type", "application/octet-stream"}},
                                   .body = request.body,
                                   .drop_connection = false};
      };
      kvtest::ServeHttp2(ssl, echo, {}, {.stream_window = held_.window, .hold = hold});
    } else {
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      const std::string answer = std::string("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: ") +
                                 std::to_string(std::strlen(kBody)) + "\r\n\r\n" + kBody;
      SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  // SSL_free leaves a descriptor given by SSL_set_fd open. Closing it and clearing conn_ form one
  // step under the lock, which the destructor relies on.
  std::lock_guard lock(mu_);
  close(conn);
  conn_ = -1;
}

}  // namespace kv::test
