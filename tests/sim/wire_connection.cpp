/*
 * Opens a blocking TCP socket to the loopback address, runs a TLS handshake over it when asked,
 * and then moves raw bytes both ways. Open builds the object in stages, and a failure returns null
 * while the destructor frees just what exists by then. Whether ssl_ is null later decides between
 * plain socket calls and TLS calls. Read also leaves the flag that TimedOut reports, so it must be
 * asked before the next Read.
 */
#include "tests/sim/wire_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvtest {
namespace {

constexpr int kHangGuardMs = 60'000;

}  // namespace

std::unique_ptr<WireConnection> WireConnection::Open(int port, const std::optional<Tls>& tls) {
  // A write to a server that ended the connection fails with EPIPE instead
  // of ending the test program: the signal goes to the writing thread, where
  // it is held (the TLS library writes without MSG_NOSIGNAL).
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask is not put back on return and holds for the calling thread and threads it starts
  // later, so TLS writes belong on one of those.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::unique_ptr<WireConnection> connection(new WireConnection());
  connection->fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connection->fd_ < 0 || ::connect(connection->fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return nullptr;
  }
  // Each write goes out at once: HTTP/2 writes a request's frames apart.
  const int on = 1;
  ::setsockopt(connection->fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (!tls) return connection;
  connection->ctx_ = SSL_CTX_new(TLS_client_method());
  if (connection->ctx_ == nullptr ||
      SSL_CTX_load_verify_locations(connection->ctx_, tls->ca_file.c_str(), nullptr) != 1) {
    return nullptr;
  }
  SSL_CTX_set_verify(connection->ctx_, SSL_VERIFY_PEER, nullptr);
  connection->ssl_ = SSL_new(connection->ctx_);
  std::string offered;
  // ALPN wants each name behind one length byte: {"h2", "http/1.1"} becomes "\x02h2\x08http/1.1".
  // A name must therefore fit in 255 bytes.
  for (const std::string& protocol : tls->protocols) offered += static_cast<char>(protocol.size()) + protocol;
  // The address to check must be set before SSL_connect, which verifies the certificate during the
  // handshake. SSL_set_alpn_protos gives 0 on success, unlike its neighbours here.
  if (connection->ssl_ == nullptr ||
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection->ssl_), "127.0.0.1") != 1 ||
      (!offered.empty() && SSL_set_alpn_protos(connection->ssl_, reinterpret_cast<const unsigned char*>(offered.data()),
                                               static_cast<unsigned>(offered.size())) != 0) ||
      SSL_set_fd(connection->ssl_, connection->fd_) != 1 || SSL_connect(connection->ssl_) != 1) {
    return nullptr;
  }
  return connection;
}

WireConnection::~WireConnection() {
  // SSL_free does not close a descriptor given through SSL_set_fd, so the socket is closed
  // separately.
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  if (fd_ >= 0) ::close(fd_);
}

bool WireConnection::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                   : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // False may come after part of the bytes went out.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

size_t WireConnection::Read(char* buffer, size_t size) {
  timed_out_ = false;
  // Bytes the TLS library already decrypted no longer show on the socket, so poll could wait the
  // full minute for them. Reading a 16-byte record into a 10-byte buffer leaves 6 such bytes.
  if (ssl_ == nullptr || SSL_pending(ssl_) == 0) {
    pollfd readable{fd_, POLLIN, 0};
    const int ready = ::poll(&readable, 1, kHangGuardMs);
    timed_out_ = ready == 0;
    if (ready != 1) return 0;
  }
  const long n = ssl_ != nullptr ? SSL_read(ssl_, buffer, static_cast<int>(size)) : ::recv(fd_, buffer, size, 0);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

std::string WireConnection::Protocol() const {
  if (ssl_ == nullptr) return "";
  const unsigned char* protocol = nullptr;
  unsigned int length = 0;
  SSL_get0_alpn_selected(ssl_, &protocol, &length);
  return std::string(reinterpret_cast<const char*>(protocol), length);
}

}  // namespace kvtest
