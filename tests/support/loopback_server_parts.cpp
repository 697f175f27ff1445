#include "tests/support/loopback_server_parts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sdk/core/tls_library.h"

namespace kv::test {

int ListenOnLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so bind lets the kernel pick a free one; getsockname then
  // overwrites addr with the port chosen.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

SSL_CTX* ServerContext(const TestCertificates& certs) {
  if (sdk::StartTlsLibrary()) return nullptr;
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx && (SSL_CTX_use_certificate_chain_file(ctx, certs.Path("server.pem").c_str()) != 1 ||
              SSL_CTX_use_PrivateKey_file(ctx, certs.Path("server.key").c_str(), SSL_FILETYPE_PEM) != 1)) {
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

void HoldPipeSignal() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

}  // namespace kv::test
